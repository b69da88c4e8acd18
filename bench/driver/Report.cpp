#include "bench/driver/Report.h"

#include <QStringList>

void Report::add(const QString &figure, std::optional<double> value, const QString &unit,
                 int decimals, std::optional<double> limit, const QString &whyMissing)
{
    const auto format = [&](double v) {
        return QString::number(v, 'f', decimals) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    };
    Row row;
    row.figure = figure;
    row.target = limit ? QStringLiteral("<= ") + format(*limit) : QStringLiteral("-");
    if (value) {
        row.value = format(*value);
        if (limit)
            row.verdict = *value <= *limit ? QStringLiteral("met") : QStringLiteral("missed");
    } else {
        row.value = QStringLiteral("n/a (%1)").arg(whyMissing.isEmpty() ? QStringLiteral("not measured") : whyMissing);
    }
    rows.append(row);
}

QString Report::markdown() const
{
    QStringList lines{QStringLiteral("| figure | ringcast | target | |"), QStringLiteral("|---|---|---|---|")};
    for (const Row &row : rows)
        lines << QStringLiteral("| %1 | %2 | %3 | %4 |").arg(row.figure, row.value, row.target, row.verdict);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
