/*
 * Collects figures as rows of finished text and prints them as a Markdown table. Every way of
 * adding a figure ends in the compare() that takes a list of references, where numbers are
 * formatted, ratios computed and the limits judged. Nothing is recalculated when the table is
 * printed, so rows appear in the order they were added.
 */
#include "bench/driver/Report.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
QString format(double v, const QString &unit, int decimals)
{
    return QString::number(v, 'f', decimals) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
}

QString missing(const QString &why)
{
    return QStringLiteral("n/a (%1)").arg(why.isEmpty() ? QStringLiteral("not measured") : why);
}
} // namespace

void Report::add(const QString &figure, std::optional<double> value, const QString &unit,
                 int decimals, std::optional<double> limit, const QString &whyMissing)
{
    // The empty reference name makes the next overload pass an empty list, so the reference and
    // ratio columns show a dash.
    compare(figure, value, QString(), std::nullopt, unit, decimals, Limit{limit, std::nullopt, QString()},
            whyMissing);
}

void Report::compare(const QString &figure, std::optional<double> value, const QString &reference,
                     std::optional<double> referenceValue, const QString &unit, int decimals,
                     const Limit &limit, const QString &whyMissing)
{
    QList<Reference> references;
    if (!reference.isEmpty())
        references.append({reference, referenceValue});
    compare(figure, value, references, unit, decimals, limit, whyMissing);
}

void Report::compare(const QString &figure, std::optional<double> value, const QList<Reference> &references,
                     const QString &unit, int decimals, const Limit &limit, const QString &whyMissing,
                     const QString &ratioNote)
{
    Row row;
    row.figure = figure;
    row.value = value ? format(*value, unit, decimals) : missing(whyMissing);
    QStringList names, ratios;
    std::optional<double> firstRatio;
    for (const Reference &ref : references) {
        names << ref.name + QStringLiteral(": ") + (ref.value ? format(*ref.value, unit, decimals) : QStringLiteral("n/a"));
        // Keeps one entry per reference, so the ratios stay in the same order as the names.
        if (!value || !ref.value) {
            ratios << QStringLiteral("-");
            continue;
        }
        // No ratio to a reference of zero: it is shown as "inf" for a positive value and as a dash
        // for zero.
        const std::optional<double> ratio = *ref.value > 0 ? std::optional<double>(*value / *ref.value) : std::nullopt;
        // Compares addresses to find the first element, the only one the ratio limit applies to;
        // this needs the loop variable to be a reference, not a copy.
        if (&ref == &references.first())
            firstRatio = ratio;
        ratios << (ratio ? QString::number(*ratio, 'f', 2) + QLatin1Char('x')
                   : *value > 0 ? QStringLiteral("inf") : QStringLiteral("-"));
    }
    row.reference = names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral("; "));
    row.ratio = ratios.isEmpty() ? QStringLiteral("-") : ratios.join(QStringLiteral(" / "));
    if (!ratioNote.isEmpty())
        row.ratio += QLatin1Char(' ') + ratioNote;
    QStringList targets;
    // When both limits are given, both must hold. `judged` stays false when nothing could be
    // compared, and the verdict is then left empty instead of "met".
    bool met = true, judged = false;
    if (limit.value) {
        targets << QStringLiteral("<= ") + format(*limit.value, unit, decimals);
        if (value) {
            judged = true;
            met = met && *value <= *limit.value;
        }
    }
    if (limit.ratio) {
        targets << QStringLiteral("<= %1x").arg(*limit.ratio, 0, 'f', 2);
        if (value && !references.isEmpty() && references.first().value) {
            judged = true;
            // A value of 3 beside a reference of 4 gives 0.75 and meets a limit of 1.00x. Beside a
            // reference of zero there is no ratio, and only a value of zero or less passes.
            met = met && (firstRatio ? *firstRatio <= *limit.ratio : *value <= 0);
        }
    }
    if (!limit.text.isEmpty())
        targets << limit.text;
    row.target = targets.isEmpty() ? QStringLiteral("-") : targets.join(QStringLiteral(", "));
    if (judged)
        row.verdict = met ? QStringLiteral("met") : QStringLiteral("missed");
    rows.append(row);
}

QString Report::markdown() const
{
    QStringList lines{QStringLiteral("| figure | ringcast | reference, same run | ratio | target | |"),
                      QStringLiteral("|---|---|---|---|---|---|")};
    // All six texts go into a single arg() call, so a percent sign followed by a digit inside one
    // of them is not taken for a placeholder.
    for (const Row &row : rows)
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                     .arg(row.figure, row.value, row.reference, row.ratio, row.target, row.verdict);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Takes its list by value because it sorts it; the caller's order is kept.
std::optional<double> median(QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    // For 1, 2, 4, 9 the middle pair is 2 and 4, giving 3; for 1, 2, 9 it is the element at index
    // 1, which is 2.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
