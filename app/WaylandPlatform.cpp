#include "app/WaylandPlatform.h"

#include "settings/SettingsStore.h"
#include "wayland/Connection.h"
#include "wayland/LayerOverlay.h"
#include "wayland/PointerProbe.h"

#include <QCoreApplication>
#include <QtDebug>

namespace waylandplatform {

namespace {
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
        if (!overlay.animating())
            QCoreApplication::exit(0);
    });
    return app.exec();
}

} // namespace waylandplatform
