#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// A private session bus (Debian's dbus-daemon, with no service to start on
// demand), and on it, once `serve()` is called, a stand-in for the
// desktop's notification service that records what it is shown.
class NotificationBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString appName, appIcon, summary, body;
        QVariantMap hints;
    };

    NotificationBus();
    ~NotificationBus() override;

    bool ok() const { return !address.isEmpty(); }
    // For the program's environment.
    QString environment() const { return QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address; }
    // Takes the service's name; `capabilities` are what it claims to read.
    bool serve(const QStringList &capabilities = {QStringLiteral("body")});

    QList<Shown> shown;

public slots:
    // The service's methods, as the specification names them.
    QStringList GetCapabilities() const { return capabilities; }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);

private:
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    QDBusConnection connection{QString()};
    QStringList capabilities;
};
