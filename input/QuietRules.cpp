/*
 * Decides whether a trigger may play now, from the focused window and the keyboard grab. check()
 * reaches a verdict without logging, report() logs a refusal and turns the verdict into yes or no,
 * and allows() does both. QuietEntry calls the two apart, so it can wait on a grab before anything
 * is logged.
 */
#include "input/QuietRules.h"

#include <QtDebug>

#include <algorithm>

// The whole name must match, ignoring case, against either the instance or the class. Returns the
// trimmed entry, or an empty string for no match, so blank entries are skipped.
QString excludedEntry(const WmClass &window, const QStringList &excluded)
{
    for (const QString &entry : excluded) {
        const QString name = entry.trimmed();
        if (name.isEmpty())
            continue;
        for (const QString &candidate : {window.instance, window.className})
            if (!candidate.isEmpty() && candidate.compare(name, Qt::CaseInsensitive) == 0)
                return name;
    }
    return {};
}

QuietRules::QuietRules(xcb_connection_t *connection, const QString &trigger)
    : facts(connection), trigger(trigger)
{
}

QuietRules::Verdict QuietRules::check(const Rules &rules, const Place &place, QString *matched)
{
    const bool anyExcluded = std::any_of(rules.excludedPrograms.cbegin(), rules.excludedPrograms.cend(),
                                         [](const QString &name) { return !name.trimmed().isEmpty(); });
    // The focused window is looked up only when a rule needs it. These verdicts come before the
    // grab's, so QuietEntry refuses at once here instead of waiting.
    if (rules.ignoreInFullScreen || anyExcluded) {
        const FocusedWindow focused = facts.focusedWindow(place.root);
        // The monitors belong to `place.root` and say nothing of a window on another root.
        const QVector<QRect> monitors = focused.root == place.root ? place.monitors : QVector<QRect>();
        if (rules.ignoreInFullScreen && facts.fullScreen(focused, monitors))
            return Verdict::FullScreen;
        const QString entry = excludedEntry({focused.instance, focused.className}, rules.excludedPrograms);
        if (!entry.isEmpty()) {
            // Written for this verdict only; `matched` may be null.
            if (matched)
                *matched = entry;
            return Verdict::Excluded;
        }
    }
    return facts.keyboardGrabbedElsewhere(place.root) ? Verdict::KeyboardGrabbed : Verdict::Allowed;
}

bool QuietRules::allows(const Rules &rules, const Place &place)
{
    QString matched;
    const Verdict verdict = check(rules, place, &matched);
    return report(verdict, matched);
}

bool QuietRules::report(Verdict verdict, const QString &matched) const
{
    switch (verdict) {
    case Verdict::Allowed:
        return true;
    case Verdict::KeyboardGrabbed:
        qDebug().noquote() << trigger + QLatin1String(" ignored: another program holds the keyboard grab");
        break;
    case Verdict::FullScreen:
        qDebug().noquote() << trigger + QLatin1String(" ignored: the focused window is full screen");
        break;
    case Verdict::Excluded:
        qDebug().noquote() << trigger + QLatin1String(" ignored: the focused window's program is excluded:")
                           << matched;
        break;
    }
    return false;
}
