/*
 * Decides whether a detected shake may go ahead, from the focused window and the keyboard grab.
 * check() goes through the rules in order and stops at the first that holds the shake back;
 * allows() turns its verdict into a yes or no. excludedEntry() does the name matching for it on
 * plain strings, with no X call.
 */
#include "input/ShakeGuard.h"

#include <QtDebug>

#include <algorithm>

QString excludedEntry(const WmClass &window, const QStringList &excluded)
{
    for (const QString &entry : excluded) {
        // The trimmed entry is what is compared and returned: " Foo " matches the class "foo" and
        // comes back as "Foo".
        const QString name = entry.trimmed();
        if (name.isEmpty())
            continue;
        for (const QString &candidate : {window.instance, window.className})
            if (!candidate.isEmpty() && candidate.compare(name, Qt::CaseInsensitive) == 0)
                return name;
    }
    return {};
}

ShakeGuard::ShakeGuard(xcb_connection_t *connection, uint32_t root) : facts(connection, root) {}

ShakeGuard::Verdict ShakeGuard::check(const Rules &rules, const QVector<QRect> &monitors, QString *matched)
{
    const bool anyExcluded = std::any_of(rules.excludedPrograms.cbegin(), rules.excludedPrograms.cend(),
                                         [](const QString &name) { return !name.trimmed().isEmpty(); });
    // With no rule that could apply, the focused window is not looked up at all. A list of blank
    // entries counts as none, since excludedEntry() skips them too.
    if (rules.ignoreInFullScreen || anyExcluded) {
        const FocusedWindow focused = facts.focusedWindow();
        if (rules.ignoreInFullScreen && facts.fullScreen(focused, monitors))
            return Verdict::FullScreen;
        const QString entry = excludedEntry({focused.instance, focused.className}, rules.excludedPrograms);
        if (!entry.isEmpty()) {
            if (matched)
                *matched = entry;
            return Verdict::Excluded;
        }
    }
    return facts.keyboardGrabbedElsewhere() ? Verdict::KeyboardGrabbed : Verdict::Allowed;
}

bool ShakeGuard::allows(const Rules &rules, const QVector<QRect> &monitors)
{
    QString matched;
    switch (check(rules, monitors, &matched)) {
    case Verdict::Allowed:
        return true;
    case Verdict::KeyboardGrabbed:
        qDebug() << "Mouse shake ignored: another program holds the keyboard grab";
        break;
    case Verdict::FullScreen:
        qDebug() << "Mouse shake ignored: the focused window is full screen";
        break;
    case Verdict::Excluded:
        qDebug().noquote() << "Mouse shake ignored: the focused window's program is excluded:" << matched;
        break;
    }
    return false;
}
