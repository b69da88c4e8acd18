/*
 * Finds and installs translation catalogues: the constructor runs the same search for Qt's texts
 * and then for the program's, so the application object must exist before it.
 */
#include "desktop/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {

// `tag` is a BCP 47 language tag such as "de-DE", or "C".
bool isEnglish(const QString &tag)
{
    const QString language = tag.section(QLatin1Char('-'), 0, 0);
    return language == QLatin1String("en") || language == QLatin1String("C") || language == QLatin1String("POSIX");
}

void load(QTranslator &translator, const QLocale &locale, const QString &name, const QString &folder)
{
    for (const QString &tag : locale.uiLanguages()) {
        // English in the list stops the search: with "en-GB" ahead of "de-DE", no German catalogue
        // is loaded.
        if (isEnglish(tag))
            return;
        // name_de_DE.qm, then name_de.qm.
        QString file = name + QLatin1Char('_') + tag;
        file.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (translator.load(file, folder, QStringLiteral("_"))) {
            QCoreApplication::installTranslator(&translator);
            return;
        }
    }
}

} // namespace

Translations::Translations(const QLocale &locale, const QString &folder)
{
    load(qt, locale, QStringLiteral("qtbase"), QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    // Installed after Qt's catalogue, and Qt asks the latest installed translator first, so the
    // program's texts win.
    load(ours, locale, QStringLiteral("ringcast"), folder);
}

QString Translations::programFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/')
           + QLatin1String(RINGCAST_TRANSLATIONS_FROM_PROGRAM_DIR);
}
