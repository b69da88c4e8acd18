/*
 * Builds the settings dialog under a Translations object for some locale and compares its texts
 * with expected words, with the untranslated dialog and with the catalogue files. Order matters:
 * the English reference is built before the Translations object and the dialog under test after
 * it. shownBy() and spinBoxMenu() collect what is on screen, the latter to tell Qt's own catalogue
 * from the program's. The last tests also parse the .ts files themselves and hold them against the
 * template and the compiled catalogues.
 */
#include "desktop/Translations.h"
#include "settings/SettingsDialog.h"
#include "tests/support/DialogRows.h"
#include "tests/support/TestSupport.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// The dialog and Qt's own widgets in the user's language, and the
// catalogues behind them.
class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void dialogSpeaksTheLanguage_data();
    void dialogSpeaksTheLanguage();
    void englishLoadsNothing_data();
    void englishLoadsNothing();
    void missingCatalogueChangesOnlyTheLanguage();
    void mnemonicsUniqueInEveryLanguage_data();
    void mnemonicsUniqueInEveryLanguage();
    void cataloguesTranslateEveryText_data();
    void cataloguesTranslateEveryText();

private:
    // Shared by the test methods and not reset between them, as the class has no init(): what one
    // method writes is still stored for the next.
    testsupport::TempConfig config;
};

namespace {

// Every text the dialog shows, in layout order, and the name a screen
// reader gives its first editor.
struct Shown {
    QStringList texts;
    QString spoken;
};

Shown shownBy(SettingsDialog &dialog)
{
    // The title goes in first, so index 0 is the title, index 1 the first row's caption and the
    // last entry the last button found. The tests rely on these positions.
    Shown shown{{dialog.windowTitle()}, {}};
    for (const DialogRow &row : dialogRows(&dialog))
        shown.texts << row.text; // with its mnemonic, as the catalogue has it
    // Without a combo box the loop below adds nothing, as its condition checks the pointer.
    auto *colours = dialog.findChild<QComboBox *>();
    for (int i = 0; colours && i < colours->count(); ++i)
        shown.texts << colours->itemText(i);
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        shown.texts << button->text();
    shown.spoken = dialogRows(&dialog).value(0).editor->accessibleName();
    return shown;
}

// The entries of a spin box's context menu, which Qt's catalogue translates,
// without their shortcuts.
QStringList spinBoxMenu(SettingsDialog &dialog)
{
    dialog.show();
    // An empty list makes the callers' contains() checks fail, so a window that never appears is
    // reported as a failure.
    if (!QTest::qWaitForWindowExposed(&dialog))
        return {};
    auto *spinBox = dialog.findChild<QSpinBox *>();
    QStringList entries;
    // The menu runs its own event loop inside sendEvent() below, so its reader has to be queued
    // beforehand. It fires within that loop, while the menu is the active popup.
    QTimer::singleShot(0, [&entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The shortcut follows a tab in the action's text: "&Undo\tCtrl+Z" is recorded as "&Undo".
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                entries << action->text().section(QLatin1Char('\t'), 0, 0);
        // Ends the menu's loop and lets sendEvent() return; only then is `entries` complete.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), spinBox->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(spinBox, &event);
    return entries;
}

// Some of the entries, not the whole menu: the test looks each one up and ignores the rest.
const QStringList kEnglishMenu{"&Undo", "&Copy", "&Step up"};

} // namespace

void TranslationsTest::dialogSpeaksTheLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("firstCaption");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QStringList>("menu");
    QTest::newRow("de") << "de_DE" << "Ringcast-Einstellungen" << "Maximaler Radius:" << "Maximaler Radius"
                        << "Abbrechen" << QStringList{"&Rückgängig", "&Kopieren", "&Inkrementieren"};
    // French puts a no-break space before the colon; the spoken name has neither.
    QTest::newRow("fr") << "fr_FR" << "Paramètres de Ringcast" << QString::fromUtf8("Rayon maximal\u00a0:")
                        << "Rayon maximal" << "Annuler"
                        << QStringList{"&Annuler", "Cop&ier", "&Augmenter"};
    QTest::newRow("es") << "es_ES" << "Configuración de Ringcast" << "Radio máximo:" << "Radio máximo"
                        << "Cancelar" << QStringList{"&Deshacer", "&Copiar", "&Aumentar"};
    // Austrian German expects the same words as the de row, so the lookup has to fall back from
    // the territory to the language.
    QTest::newRow("de_AT, by its language") << "de_AT" << "Ringcast-Einstellungen" << "Maximaler Radius:"
                                            << "Maximaler Radius" << "Abbrechen"
                                            << QStringList{"&Rückgängig", "&Kopieren", "&Inkrementieren"};
}

void TranslationsTest::dialogSpeaksTheLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, title);
    QFETCH(QString, firstCaption);
    QFETCH(QString, spoken);
    QFETCH(QString, cancel);
    QFETCH(QStringList, menu);
    // Read before any translator is installed: these English texts, mnemonics included, serve as
    // the lookup keys below.
    SettingsDialog english;
    const QStringList source = shownBy(english).texts;

    const Translations translations{QLocale(locale), QStringLiteral(RINGCAST_QM_DIR)};
    QVERIFY(translations.hasQt());
    QVERIFY(translations.hasOurs());
    SettingsDialog dialog;
    const Shown shown = shownBy(dialog);
    QCOMPARE(shown.texts.value(0), title);
    QCOMPARE(withoutMnemonic(shown.texts.value(1)), firstCaption);
    QCOMPARE(withoutMnemonic(shown.texts.last()), cancel);
    QCOMPARE(shown.spoken, spoken);
    // Every text on screen is the catalogue's for it: none bypasses it.
    QCOMPARE(shown.texts.size(), source.size());
    // For de, source.at(0) is "Ringcast Settings" and the dialog must show
    // "Ringcast-Einstellungen". translate() returns a text without an entry unchanged, so gaps in
    // a catalogue are left to cataloguesTranslateEveryText().
    for (int i = 0; i < source.size(); ++i) {
        const QByteArray text = source.at(i).toUtf8();
        QCOMPARE(shown.texts.at(i), QCoreApplication::translate("SettingsDialog", text.constData()));
    }
    const QStringList entries = spinBoxMenu(dialog);
    for (const QString &entry : menu)
        QVERIFY2(entries.contains(entry), qPrintable(entries.join('|')));
}

void TranslationsTest::englishLoadsNothing_data()
{
    QTest::addColumn<QLocale>("locale");
    // The C locale counts as English here: neither catalogue may load for it.
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom);
}

void TranslationsTest::englishLoadsNothing()
{
    QFETCH(QLocale, locale);
    // Built before the Translations object, so that the two dialogs differ if constructing it
    // changes any text.
    SettingsDialog untranslated;
    const Translations translations{locale, QStringLiteral(RINGCAST_QM_DIR)};
    QVERIFY(!translations.hasQt());
    QVERIFY(!translations.hasOurs());
    SettingsDialog dialog;
    const Shown shown = shownBy(dialog);
    QCOMPARE(shown.texts, shownBy(untranslated).texts);
    QCOMPARE(shown.texts.value(0), QStringLiteral("Ringcast Settings"));
    QCOMPARE(shown.texts.value(1), QStringLiteral("&Max Radius:"));
    QCOMPARE(shown.spoken, QStringLiteral("Max Radius"));
    const QStringList entries = spinBoxMenu(dialog);
    for (const QString &entry : kEnglishMenu)
        QVERIFY2(entries.contains(entry), qPrintable(entries.join('|')));
}

void TranslationsTest::missingCatalogueChangesOnlyTheLanguage()
{
    // Stored before either dialog is built, so that both start from the same values and the row
    // comparison below shows any that the language altered.
    config.write("[General]\nmaxRadius=321\ncolorMode=2\n");
    SettingsDialog english;
    const Shown source = shownBy(english);

    // Starts before the Translations object is built, so that a message about the missing
    // catalogue would be caught; the test expects none.
    testsupport::LogCapture log;
    // The folder holds no catalogue of the program's. hasQt() must be true all the same, so Qt's
    // German texts have to come from elsewhere.
    const QTemporaryDir empty;
    const Translations translations{QLocale(QLocale::German, QLocale::Germany), empty.path()};
    QVERIFY(translations.hasQt());
    QVERIFY(!translations.hasOurs());
    SettingsDialog dialog;
    const Shown shown = shownBy(dialog);
    QCOMPARE(shown.texts, source.texts);
    QCOMPARE(shown.spoken, source.spoken);
    const QList<DialogRow> rows = dialogRows(&dialog);
    const QList<DialogRow> sourceRows = dialogRows(&english);
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(shownValue(rows.at(i).editor), shownValue(sourceRows.at(i).editor));
    QCOMPARE(log.lines(), QStringList());
    // Qt's own texts still come in German.
    QVERIFY(spinBoxMenu(dialog).contains(QStringLiteral("&Rückgängig")));
}

namespace {

struct Message {
    QString context, source, translation, type;
};

// Depends on document order: a name sets the context for the messages after it, a source opens a
// message and a translation completes the latest one. An unreadable file gives an empty list,
// which the checks in cataloguesTranslateEveryText() turn into a failure.
QList<Message> readCatalogue(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        // False also comes back at an end tag, so it only means to go on. atEnd() finishes the
        // loop, on malformed XML as well.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            messages.append({context, xml.readElementText(), {}, {}});
        } else if (xml.name() == QLatin1String("translation") && !messages.isEmpty()) {
            // The attributes have to be read first, as readElementText() moves the reader on to
            // the end tag.
            messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.last().translation = xml.readElementText();
        }
    }
    return messages;
}

// The context is part of the key, as in "SettingsDialog|Cle&ar", so the same text in two contexts
// makes two keys, while repeats within one context collapse.
QSet<QString> keys(const QList<Message> &messages)
{
    QSet<QString> result;
    for (const Message &message : messages)
        result.insert(message.context + '|' + message.source);
    return result;
}

// Rows the dialog is about to get: translated before their code lands.
const QStringList kComingTexts{"Hot&key:",
                               "Cle&ar",
                               "Dou&ble-Tap Ctrl",
                               "Ignore Shake While Dra&gging",
                               "Ignore Shake In &Full Screen",
                               "&Programs Without Shake:",
                               "Comma-separated window classes"};

} // namespace

void TranslationsTest::mnemonicsUniqueInEveryLanguage_data()
{
    QTest::addColumn<QString>("language");
    // English has a row of its own: its mnemonics come from the source texts, with no catalogue of
    // the program's loaded.
    QTest::newRow("en") << "en";
    for (const QString &language : QStringLiteral(RINGCAST_LANGUAGES).split(','))
        QTest::newRow(qPrintable(language)) << language;
}

// Every label and button of the dialog has a mnemonic, none taken twice.
void TranslationsTest::mnemonicsUniqueInEveryLanguage()
{
    QFETCH(QString, language);
    const Translations translations{QLocale(language), QStringLiteral(RINGCAST_QM_DIR)};
    QCOMPARE(translations.hasOurs(), language != "en");
    SettingsDialog dialog;
    // Maps each letter to the text that claimed it, so that a clash can name both.
    QHash<QChar, QString> taken;
    const auto found = mnemonics(&dialog);
    // Keeps the loop from passing on an empty or short list. Being a lower bound, it lets rows be
    // added without a change here.
    QVERIFY(found.size() >= 17);
    for (const auto &[text, letter] : found) {
        // A null letter stands for a text without a mnemonic.
        QVERIFY2(!letter.isNull(), qPrintable(text));
        QVERIFY2(!taken.contains(letter), qPrintable(text + " and " + taken.value(letter)));
        taken.insert(letter, text);
    }
}

void TranslationsTest::cataloguesTranslateEveryText_data()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : QStringLiteral(RINGCAST_LANGUAGES).split(','))
        QTest::newRow(qPrintable(language)) << language;
}

void TranslationsTest::cataloguesTranslateEveryText()
{
    QFETCH(QString, language);
    const QList<Message> messages = readCatalogue(QStringLiteral(RINGCAST_TS_DIR "/ringcast_%1.ts").arg(language));
    const QSet<QString> catalogue = keys(messages);
    const QSet<QString> code = keys(readCatalogue(QStringLiteral(RINGCAST_TS_TEMPLATE)));
    // With an empty template the next loop would pass without checking anything.
    QVERIFY2(!code.isEmpty(), RINGCAST_TS_TEMPLATE);
    // Checked in one direction only: the catalogue may hold more than the template, which leaves
    // room for the coming texts.
    for (const QString &text : code)
        QVERIFY2(catalogue.contains(text), qPrintable(text));
    for (const QString &text : kComingTexts)
        QVERIFY2(catalogue.contains("SettingsDialog|" + text), qPrintable(text));

    // Finished, with the source's placeholders, and kept by lrelease: an
    // entry marked unfinished or vanished would be dropped.
    QTranslator compiled;
    QVERIFY(compiled.load(QStringLiteral("ringcast_%1").arg(language), QStringLiteral(RINGCAST_QM_DIR)));
    for (const Message &message : messages) {
        const QString where = message.context + '|' + message.source;
        // A finished entry has no type attribute, so any value fails and is shown in the message.
        QVERIFY2(message.type.isEmpty(), qPrintable(where + ": " + message.type));
        QVERIFY2(!message.translation.trimmed().isEmpty(), qPrintable(where));
        // A translation that loses a %1 would leave the inserted value out, and one that adds a %1
        // would show it twice.
        QCOMPARE(message.translation.count("%1"), message.source.count("%1"));
        // Ties the compiled catalogue to its .ts file: a stale .qm gives the old wording, and an
        // entry it lacks gives an empty string.
        QCOMPARE(compiled.translate(message.context.toUtf8().constData(), message.source.toUtf8().constData()),
                 message.translation);
    }
}

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
