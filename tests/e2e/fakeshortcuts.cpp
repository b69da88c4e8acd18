// A stand-in for the desktop's shortcut portal
// (org.freedesktop.portal.GlobalShortcuts of org.freedesktop.portal.Desktop),
// on the session bus that DBUS_SESSION_BUS_ADDRESS names: prints "ready" once
// it holds the name, then one line of JSON for each call it takes. Each
// answer comes as a Response signal after the call's reply, or before it
// with "--answer-first". Lines on its standard input make it speak:
// "activate ID" reports shortcut ID of the newest session pressed,
// "activate-stale ID" reports it for a session already closed.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariantMap>

#include <unistd.h>

#include <cstdio>

// One entry of the list BindShortcuts takes, on the bus a structure of a string and a
// string-to-variant map, (sa{sv}).
struct Shortcut {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(QList<Shortcut>)

QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    // A D-Bus structure has no field names, only positions, so the order here must match the one
    // in the reading operator: id first, then properties.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

void print(const QJsonObject &line)
{
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    // Into a pipe, standard output is buffered in blocks; without the flush a waiting reader would
    // not see the line until the buffer filled.
    std::fflush(stdout);
}

QString senderPart(const QString &unique)
{
    // Drops the leading colon and replaces the dots, which an object path may not contain: ":1.42"
    // becomes "1_42".
    QString part = unique.mid(1);
    part.replace('.', '_');
    return part;
}

} // namespace

// One session the portal has handed out, exported at its path until it is closed. The object
// remains a child of the Portal after that, so "activate-stale" can still find its path.
class Session : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    explicit Session(const QString &path, QObject *parent) : QObject(parent), path(path) {}

public slots:
    void Close()
    {
        print({{"call", "Close"}, {"session", path}});
        // Takes the path off the bus without deleting the object; the flag set next is what tells
        // activate() that the session is stale.
        QDBusConnection::sessionBus().unregisterObject(path);
        closed = true;
    }

public:
    const QString path;
    bool closed = false;
};

class Portal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

public:
    explicit Portal(bool answerFirst) : answerFirst(answerFirst) {}

    void activate(const QString &id, bool stale)
    {
        QString path;
        // No break: the last match wins, and children are listed in the order they were added.
        // With A closed and B and C open, created in that order, "activate" picks C and
        // "activate-stale" picks A.
        for (const Session *session : findChildren<Session *>())
            if (session->closed == stale)
                path = session->path;
        // No session in the wanted state, for instance "activate" before any CreateSession:
        // nothing is sent.
        if (path.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.GlobalShortcuts", "Activated");
        // The wrappers fix the D-Bus types: an object path rather than a string for the session,
        // and an unsigned 64-bit number for the third argument.
        signal << QVariant::fromValue(QDBusObjectPath(path)) << id << qulonglong(1234) << QVariantMap();
        QDBusConnection::sessionBus().send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap &options)
    {
        // message() comes from QDBusContext and is valid only while a call from the bus is being
        // handled, so this slot and answer() can't be called directly.
        const QString sender = senderPart(message().service());
        // Caller ":1.42" with the token "t1" gets ".../session/1_42/t1".
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(sender, options.value("session_handle_token").toString());
        auto *object = new Session(session, this);
        // Exported before the answer goes out, so the session can already be closed when the
        // caller learns of it.
        QDBusConnection::sessionBus().registerObject(session, object, QDBusConnection::ExportAllSlots);
        print({{"call", "CreateSession"}, {"session", session}});
        return answer(options, {{"session_handle", session}});
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<Shortcut> &shortcuts,
                                  const QString &parentWindow, const QVariantMap &options)
    {
        Q_UNUSED(parentWindow)
        QList<Shortcut> bound;
        // Prints one line per shortcut, not per call: three shortcuts give three lines, an empty
        // list gives none.
        for (const Shortcut &shortcut : shortcuts) {
            // A missing trigger and an empty one both read as an empty string here; "hasTrigger"
            // in the printed line keeps them apart.
            const QString trigger = shortcut.properties.value("preferred_trigger").toString();
            print({{"call", "BindShortcuts"},
                   {"session", session.path()},
                   {"id", shortcut.id},
                   {"description", shortcut.properties.value("description").toString()},
                   {"trigger", trigger},
                   {"hasTrigger", shortcut.properties.contains("preferred_trigger")}});
            bound.append({shortcut.id, {{"description", shortcut.properties.value("description")},
                                        {"trigger_description", trigger.isEmpty() ? "chosen" : trigger}}});
        }
        return answer(options, {{"shortcuts", QVariant::fromValue(bound)}});
    }

private:
    // The Response at the request path the caller's name and token make.
    QDBusObjectPath answer(const QVariantMap &options, const QVariantMap &results)
    {
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(senderPart(message().service()), options.value("handle_token").toString());
        QDBusMessage response = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
        // Response code 0 reports success. The suffix matters, as the signal carries an unsigned
        // integer.
        response << 0u << results;
        if (answerFirst) {
            // Keeps Qt from replying with the slot's return value. The signal is sent first and
            // the reply by hand after it, and one connection keeps that order.
            setDelayedReply(true);
            QDBusConnection::sessionBus().send(response);
            QDBusConnection::sessionBus().send(message().createReply(QVariant::fromValue(QDBusObjectPath(path))));
        } else {
            // Runs from the event loop, after this slot has returned and Qt has sent its reply.
            // The message is captured by value because the local one is gone by then.
            QTimer::singleShot(0, this, [response] { QDBusConnection::sessionBus().send(response); });
        }
        return QDBusObjectPath(path);
    }

    bool answerFirst;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both types must be known to the D-Bus type system before a BindShortcuts call can be
    // unpacked or its results packed.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    // Never destroyed: the process is ended from outside.
    auto *portal = new Portal(app.arguments().contains("--answer-first"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes up before the name is claimed, so a caller that waits for the name finds the
    // object behind it.
    if (!bus.registerObject("/org/freedesktop/portal/desktop", portal, QDBusConnection::ExportAllSlots)
        || !bus.registerService("org.freedesktop.portal.Desktop"))
        return 1;
    auto *input = new QSocketNotifier(0, QSocketNotifier::Read, &app);
    QObject::connect(input, &QSocketNotifier::activated, &app, [portal, input] {
        // Keeps an unfinished line between reads: "activate lo" followed by "cate\n" still makes
        // one command.
        static QByteArray pending;
        char data[256];
        const ssize_t size = ::read(0, data, sizeof data);
        // End of input or an error. A closed pipe stays readable, so an enabled notifier would
        // fire without pause; the portal itself goes on serving.
        if (size <= 0) {
            input->setEnabled(false);
            return;
        }
        pending.append(data, int(size));
        // Takes whole lines off the front, as one read may bring several; what follows the last
        // newline waits for more input.
        for (int end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(' ');
            if (words.size() == 2 && (words[0] == "activate" || words[0] == "activate-stale"))
                portal->activate(words[1], words[0] == "activate-stale");
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fakeshortcuts.moc"
