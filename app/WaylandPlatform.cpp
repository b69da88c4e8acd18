/*
 * Finds the pointer with a probe on a native Wayland connection and starts the animation there,
 * either for a single run with its own event loop or for the overlay of a running copy. Both ways
 * in come back empty-handed when WAYLAND_DISPLAY is empty or the connection does not open. In a
 * running copy a trigger's start becomes a signal, the signal calls locate(), and the probe's
 * answer starts the overlay.
 */
#include "app/WaylandPlatform.h"

#include "overlay/Ringcast.h"
#include "settings/SettingsStore.h"
#include "trigger/Entry.h"
#include "wayland/Connection.h"
#include "wayland/LayerOverlay.h"
#include "wayland/PointerProbe.h"
#include "wayland/WaylandPresenter.h"

#include <QPointer>

#include <QCoreApplication>
#include <QtDebug>

namespace waylandplatform {

namespace {
// A trigger's request reaches the GUI thread as a queued signal with no
// arguments: nothing the calling thread wrote is read there.
class LocatingEntry : public QObject, public trigger::Entry {
    Q_OBJECT

public:
    // With the overlay as parent, the entry is deleted along with it, so the captured pointer
    // holds as long as the connection does. The session is captured by reference and has to
    // outlive the entry.
    LocatingEntry(Session &session, Ringcast *overlay) : QObject(overlay)
    {
        connect(this, &LocatingEntry::requested, this, [&session, overlay] { session.locate(*overlay); });
    }

    void start(const trigger::Pointer &) override { emit requested(); }

signals:
    void requested();
};

// The enter comes within some 10 to 60 ms of the probe's map; none comes
// while a button is held.
constexpr int kProbeBoundMs = 1000;
} // namespace

std::optional<int> locateOnce(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    QString why;
    const std::unique_ptr<wayland::Connection> connection = wayland::Connection::open(&why);
    if (!connection) {
        qDebug().noquote() << "No native Wayland overlay:" << why;
        return std::nullopt;
    }
    // Qt's event loop without its display: the overlay draws into shared
    // memory and speaks to the compositor itself.
    QCoreApplication app(argc, argv);
    if (!settings::Store().read(settings::enableAnimation)) {
        qDebug() << "Animation disabled in settings";
        // A status and not nullopt: with nullopt the caller would go on to the X11 way.
        return 0;
    }
    connection->startReading();
    wayland::LayerOverlay overlay(*connection);
    wayland::PointerProbe probe(*connection, kProbeBoundMs);
    QObject::connect(connection.get(), &wayland::Connection::broken, &app, [] { QCoreApplication::exit(1); });
    QObject::connect(&overlay, &wayland::LayerOverlay::finished, &app, [] { QCoreApplication::exit(0); });
    probe.find([&overlay](const wayland::Output *output, QPointF position) {
        if (output)
            overlay.startAt(*output, position.toPoint());
        // With no output found, or no animation begun, the loop ends here; otherwise it runs on
        // until finished or broken.
        if (!overlay.animating())
            QCoreApplication::exit(0);
    });
    return app.exec();
}

// The parameter hides the member and is already moved from when the probe is built, hence
// this->connection. The member order matters: the probe refers to the connection, so it is built
// after it and destroyed before it.
Session::Session(std::unique_ptr<wayland::Connection> connection)
    : connection(std::move(connection)), probe(std::make_unique<wayland::PointerProbe>(*this->connection, kProbeBoundMs))
{
    this->connection->startReading();
}

Session::~Session() = default;

std::unique_ptr<Session> Session::open()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    QString why;
    std::unique_ptr<wayland::Connection> connection = wayland::Connection::open(&why);
    if (!connection) {
        qDebug().noquote() << "No native Wayland overlay:" << why;
        return nullptr;
    }
    qDebug() << "Overlay: native Wayland layer surfaces";
    return std::unique_ptr<Session>(new Session(std::move(connection)));
}

PresenterFactory Session::presenter()
{
    return wayland::WaylandPresenter::factory(*connection);
}

trigger::Entry *Session::entry(Ringcast *overlay)
{
    return new LocatingEntry(*this, overlay);
}

void Session::locate(Ringcast &overlay)
{
    // The overlay may be gone by the time the answer comes; the QPointer is then null and nothing
    // plays. The position is relative to its output: (100, 50) on an output laid out at (1920, 0)
    // starts at (2020, 50).
    probe->find([target = QPointer<Ringcast>(&overlay)](const wayland::Output *output, QPointF position) {
        if (output && target)
            target->startAnimation(output->layout.topLeft() + position.toPoint());
    });
}

} // namespace waylandplatform

#include "WaylandPlatform.moc"
