/*
 * Combines three desktop settings for reduced motion into one yes or no. Construction starts a
 * portal call and a gsettings process; their results arrive later through the Qt event loop and
 * land in two cached flags, and a flip of either flag emits changed(). The third source,
 * kdeglobals, has neither flag nor signal: reduced() reads it from disk at each call. The portal's
 * change signal and the gsettings monitor feed the same two flags for the rest of the object's
 * life.
 */
#include "desktop/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

#include <sys/stat.h>

namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kReducedMotion[] = "reduced-motion";
// 1 << 20 is 1048576 bytes: a larger file is skipped whole, not parsed in part.
constexpr qint64 kMostKdeglobals = 1 << 20;

// Without an address, libdbus would start a bus of its own for the display.
bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Read's answer is a variant in a variant; ReadOne's a variant.
QVariant unwrapped(QVariant value)
{
    // Comparing the exact type id ends the loop at the first value that is not itself a D-Bus
    // variant. Read's doubly wrapped 1 takes two turns, ReadOne's takes one, a plain value none.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QString kdeglobalsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals");
}

const QStringList kGnomeKey{QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")};

} // namespace

namespace motion {

// Walks the lines while remembering whether the current section is [KDE]. The last readable factor
// wins: "0" gives true, "0.5" gives false, and text that is no number leaves the earlier answer as
// it was.
std::optional<bool> kdeReduced(const QByteArray &kdeglobals)
{
    bool inKde = false;
    std::optional<bool> answer;
    for (QByteArray line : kdeglobals.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Any other header ends the section, a nested one such as "[KDE][Sub]" included.
            inKde = line == "[KDE]";
            continue;
        }
        const int equals = line.indexOf('=');
        if (!inKde || equals < 0 || line.left(equals).trimmed() != "AnimationDurationFactor")
            continue;
        bool ok = false;
        const double factor = line.mid(equals + 1).trimmed().toDouble(&ok);
        if (ok)
            answer = factor <= 0;
    }
    return answer;
}

} // namespace motion

MotionPreference::MotionPreference(QObject *parent) : QObject(parent)
{
    if (sessionBusKnown()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Subscribed before the first question, so that a change made while the question is under
        // way is still heard. The string-based SLOT must match the declared slot's signature.
        bus.connect(QLatin1String(kPortal), QLatin1String(kPortalPath), QLatin1String(kSettings),
                    QStringLiteral("SettingChanged"), this,
                    SLOT(onPortalChanged(QString, QString, QDBusVariant)));
        askPortal("ReadOne");
    }
    // Outside the bus check: gsettings is a process of its own and is tried in any case.
    askGnome();
}

MotionPreference::~MotionPreference()
{
    for (QProcess *process : {gnomeRead, gnomeWatch})
        if (process) {
            // Disconnected first, because waitForFinished() can emit finished(), and that handler
            // would start the monitor while this object is being destroyed. The monitor does not
            // end by itself, hence the kill; the wait is bounded to a second per process.
            process->disconnect(this);
            process->kill();
            process->waitForFinished(1000);
        }
}

bool MotionPreference::reduced() const
{
    QFile file(kdeglobalsPath());
    bool kde = false;
    // A missing file has size 0 and then fails to open, which leaves kde false. The read is capped
    // too, in case the file grows after the size check.
    if (file.size() <= kMostKdeglobals && file.open(QIODevice::ReadOnly))
        kde = motion::kdeReduced(file.read(kMostKdeglobals)).value_or(false);
    return portal || gnome || kde;
}

void MotionPreference::askPortal(const char *method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kPortal), QLatin1String(kPortalPath),
                                                          QLatin1String(kSettings), QLatin1String(method));
    message << QLatin1String(kAppearance) << QLatin1String(kReducedMotion);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 5000), this);
    // Limits the fallback to one step: ReadOne may lead to Read, but a failing Read asks nothing
    // more. Any error leaves the portal flag as it is.
    const bool first = qstrcmp(method, "ReadOne") == 0;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, first] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            // An older portal has Read only; none at all says nothing.
            if (first && reply.error().type() == QDBusError::UnknownMethod)
                askPortal("Read");
            return;
        }
        takePortalValue(reply.argumentAt(0));
    });
}

void MotionPreference::takePortalValue(const QVariant &value)
{
    // Only 1 asks for less motion; other numbers, and values that do not convert (toUInt() gives
    // 0), count as no.
    const bool now = unwrapped(value).toUInt() == 1;
    if (now != portal) {
        portal = now;
        emit changed();
    }
}

void MotionPreference::onPortalChanged(const QString &space, const QString &key, const QDBusVariant &value)
{
    // The signal is emitted for other settings as well, so both the namespace and the key must
    // match.
    if (space == QLatin1String(kAppearance) && key == QLatin1String(kReducedMotion))
        takePortalValue(value.variant());
}

// gsettings answers from the user's dconf database where the schema is
// installed, and fails where it is not: then GNOME says nothing.
void MotionPreference::askGnome()
{
    gnomeRead = new QProcess(this);
    // The monitor starts only after a successful get, so no second process is left running where
    // the key cannot be read.
    connect(gnomeRead, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || code != 0)
                    return;
                takeGnomeLines(gnomeRead);
                gnomeWatch = new QProcess(this);
                connect(gnomeWatch, &QProcess::readyReadStandardOutput, this, [this] { takeGnomeLines(gnomeWatch); });
                gnomeWatch->start(QStringLiteral("gsettings"), QStringList{QStringLiteral("monitor")} + kGnomeKey);
            });
    gnomeRead->start(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + kGnomeKey);
}

// "false" from get, "enable-animations: false" from monitor.
void MotionPreference::takeGnomeLines(QProcess *from)
{
    // An incomplete line stays in the process's buffer until the rest of it arrives.
    while (from->canReadLine()) {
        const QByteArray line = from->readLine().trimmed();
        if (!line.endsWith("true") && !line.endsWith("false"))
            continue;
        // The sense is inverted: animations off ("false") means reduced motion, so gnome becomes
        // true.
        const bool now = line.endsWith("false");
        if (now != gnome) {
            gnome = now;
            emit changed();
        }
    }
}
