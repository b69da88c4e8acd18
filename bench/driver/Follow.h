#pragma once

#include <QList>
#include <QMap>
#include <QString>

class Report;
class Session;

// The effect that follows the pointer: ringcast's CPU per animation with the
// pointer moving during it (following on, and off) beside a still pointer,
// and at the defaults beside an earlier build of ringcast (`reference`,
// optional) and without the outline; the moving pointer also beside a build
// whose frames wait for the pointer's reply (`waiting`, optional). All on
// the same server in interleaved rounds.
class FollowBench {
public:
    FollowBench(Session &session, const QString &bin, const QString &ringcast, const QString &reference,
                const QString &waiting);
    // One round; the order of what it plays turns with `index`.
    void round(int index);
    void report(Report &report) const;

private:
    void pointer(const QString &condition, int kind);
    void defaults(const QString &binary, const QString &name, int path, const QByteArray &settings = {});
    void play(const QString &prefix, int presses, bool byEffect);

    Session &session;
    QString bin;
    QString ringcast;
    QString reference;
    QString waiting;
    // Per figure, the median of each round's presses.
    QMap<QString, QList<double>> rounds;
    QMap<QString, QString> why;
};
