#pragma once

#include <QList>
#include <QString>

#include <optional>

// The bench's result table: one row per figure, printed as Markdown. A figure
// that could not be measured still gets its row, with the reason.
class Report {
public:
    // `limit` is the target's upper bound in the value's unit, if it has one.
    void add(const QString &figure, std::optional<double> value, const QString &unit,
             int decimals, std::optional<double> limit, const QString &whyMissing = QString());
    QString markdown() const;

private:
    struct Row {
        QString figure;
        QString value;
        QString target;
        QString verdict;
    };
    QList<Row> rows;
};
