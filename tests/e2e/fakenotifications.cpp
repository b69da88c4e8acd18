// A stand-in for the desktop's notification service, on the session bus that
// DBUS_SESSION_BUS_ADDRESS names: prints "ready" once it holds the name,
// then one line of JSON for each notification it is shown. Its arguments
// are the capabilities it claims. It runs until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit Notifications(const QStringList &claimed) : capabilities(claimed) {}

public slots:
    QStringList GetCapabilities() const { return capabilities; }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(replacesId)
        Q_UNUSED(actions)
        Q_UNUSED(expireTimeout)
        const QJsonObject shown{{"appName", appName},
                                {"appIcon", appIcon},
                                {"summary", summary},
                                {"body", body},
                                {"desktopEntry", hints.value("desktop-entry").toString()}};
        std::printf("%s\n", QJsonDocument(shown).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        return ++count;
    }

private:
    QStringList capabilities;
    uint count = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Never destroyed: the process is ended from outside.
    auto *service = new Notifications(app.arguments().mid(1));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/org/freedesktop/Notifications", service, QDBusConnection::ExportAllSlots)
        || !bus.registerService("org.freedesktop.Notifications"))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fakenotifications.moc"
