#include "Report.h"

#include <QStringList>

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
    compare(figure, value, QString(), std::nullopt, unit, decimals, Limit{limit, std::nullopt, QString()},
            whyMissing);
}

void Report::compare(const QString &figure, std::optional<double> value, const QString &reference,
                     std::optional<double> referenceValue, const QString &unit, int decimals,
                     const Limit &limit, const QString &whyMissing)
{
    Row row;
    row.figure = figure;
    row.value = value ? format(*value, unit, decimals) : missing(whyMissing);
    row.reference = reference.isEmpty() ? QStringLiteral("-")
                    : referenceValue    ? reference + QStringLiteral(": ") + format(*referenceValue, unit, decimals)
                                        : reference + QStringLiteral(": n/a");
    std::optional<double> ratio;
    if (value && referenceValue) {
        if (*referenceValue > 0)
            ratio = *value / *referenceValue;
        row.ratio = ratio ? QString::number(*ratio, 'f', 2) + QLatin1Char('x')
                    : *value > 0 ? QStringLiteral("inf") : QStringLiteral("-");
    } else {
        row.ratio = QStringLiteral("-");
    }
    QStringList targets;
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
        if (value && referenceValue) {
            judged = true;
            met = met && (ratio ? *ratio <= *limit.ratio : *value <= 0);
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
    for (const Row &row : rows)
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                     .arg(row.figure, row.value, row.reference, row.ratio, row.target, row.verdict);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
