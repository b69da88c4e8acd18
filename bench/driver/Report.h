#pragma once

#include <QList>
#include <QString>

#include <optional>

// The bench's result table: one row per figure, printed as Markdown, with the
// reference program's figure from the same run and the ratio where there is
// one. A figure that could not be measured still gets its row, with the reason.
class Report {
public:
    struct Limit {
        std::optional<double> value; // upper bound in the figure's unit
        std::optional<double> ratio; // upper bound of ringcast / reference
        QString text;                // said instead, when neither is given
    };

    // A figure of ringcast's alone; `limit` is the target's upper bound.
    void add(const QString &figure, std::optional<double> value, const QString &unit,
             int decimals, std::optional<double> limit, const QString &whyMissing = QString());
    // Ringcast's figure beside the reference's (named in `reference`).
    void compare(const QString &figure, std::optional<double> value, const QString &reference,
                 std::optional<double> referenceValue, const QString &unit, int decimals,
                 const Limit &limit, const QString &whyMissing = QString());
    struct Reference {
        QString name;
        std::optional<double> value;
    };
    // Beside several references, a ratio to each; `limit.ratio` bounds the
    // ratio to the first. `ratioNote` follows the ratios (a spread).
    void compare(const QString &figure, std::optional<double> value, const QList<Reference> &references,
                 const QString &unit, int decimals, const Limit &limit, const QString &whyMissing = QString(),
                 const QString &ratioNote = QString());
    QString markdown() const;

private:
    struct Row {
        QString figure;
        QString value;
        QString reference;
        QString ratio;
        QString target;
        QString verdict;
    };
    QList<Row> rows;
};

// The middle of `values` (the mean of the two middle ones for an even count);
// none for none.
std::optional<double> median(QList<double> values);
