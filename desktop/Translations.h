#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// Qt's own catalogue (qtbase_<language>.qm, from Qt's translations folder)
// and the program's (ringcast_<language>.qm, from `folder`), installed on the
// application for as long as this object lives. Each is the first of the
// locale's languages, in the user's order, that has one; English, the
// language of the source texts, ends the search. A catalogue that is missing
// leaves its texts in English, without a message.
class Translations {
public:
    Translations(const QLocale &locale, const QString &folder);
    Translations(const Translations &) = delete;
    Translations &operator=(const Translations &) = delete;

    // Where the program's catalogues are: found from the program's own
    // folder, by the same path as installed and in the build folder.
    static QString programFolder();

    bool hasQt() const { return !qt.isEmpty(); }
    bool hasOurs() const { return !ours.isEmpty(); }

private:
    // A translator removes itself from the application when destroyed.
    QTranslator qt;
    QTranslator ours;
};
