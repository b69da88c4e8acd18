// Plays one animation at the pointer, as Qt sees it, frozen after a number of
// ticks, and keeps it on screen until killed: the overlay in a process of its
// own, for environments (QT_SCALE_FACTOR) that must be set before Qt starts.
// Usage: shapeprobe EFFECT TICKS
#include "overlay/Ringcast.h"
#include "x11overlay/X11Presenter.h"
#include "settings/SettingsSnapshot.h"

#include <QApplication>
#include <QCursor>
#include <QRandomGenerator>
#include <QTimer>
#include <QtDebug>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QRandomGenerator random(1);
    Ringcast overlay(X11Presenter::factory());
    overlay.setLook(settings::read(settings::Store()).look);
    overlay.setClock([] { return qint64(1000); });
    overlay.setRandomGenerator(&random);
    overlay.forceEffect(animation::EffectKind(args.at(1).toInt()));
    overlay.startAnimation(QCursor::pos());
    overlay.tickTimer()->stop();
    for (int i = args.at(2).toInt(); i > 0; --i)
        overlay.updateAnimation();
    qDebug() << "Frozen, device pixel ratio:" << overlay.devicePixelRatioF();
    return app.exec();
}
