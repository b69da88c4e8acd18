#include "overlay/Ringcast.h"
#include "settings/SettingsSnapshot.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestSupport.h"
#include "tests/wayland/Sway.h"
#include "overlay/EffectPaint.h"
#include "wayland/Connection.h"
#include "wayland/FrameSurface.h"
#include "wayland/PointerProbe.h"
#include "wayland/WaylandPresenter.h"

#include <QtTest>

using testsupport::scaledTimeout;

// The overlay's widget with the Wayland presenter, in this process on Qt's
// offscreen platform and ringcast's own connection to a headless sway: the
// probe finds the pointer on either output, and the rings show there at the
// output's scale, the frames following the compositor's frame callbacks.
class WaylandPresenterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void probeAndRings_data();
    void probeAndRings();
    void probeGivesUpWithButtonHeld();
    void emptyFramesCommitNothing();
    void outputGoesMidAnimation();

private:
    testsupport::TempConfig config;
    std::unique_ptr<wltest::Sway> sway;
    std::vector<std::unique_ptr<wltest::ClickLog>> windows;
    std::unique_ptr<wayland::Connection> connection;
};

void WaylandPresenterTest::initTestCase()
{
    WLTEST_REQUIRE_SWAY();
    config.write("[General]\ncolorMode=0\nanimationSpeed=1\n");
    QString why;
    sway = wltest::startSway(wltest::twoOutputs(), &why);
    QVERIFY2(sway, qPrintable(why));
    QVERIFY2(wltest::openClickLogs(*sway, &windows, &why), qPrintable(why));
    const QProcessEnvironment env = sway->environment();
    for (const char *name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        qputenv(name, env.value(QLatin1String(name)).toUtf8());
    connection = wayland::Connection::open(&why);
    QVERIFY2(connection, qPrintable(why));
    connection->startReading();
    QCOMPARE(int(connection->outputs().size()), 2);
}

void WaylandPresenterTest::cleanupTestCase()
{
    connection.reset();
}

void WaylandPresenterTest::probeAndRings_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QPoint>("local");
    QTest::newRow("first output") << 0 << QPoint(420, 330);
    QTest::newRow("second output, scale 2") << 1 << QPoint(170, 120);
}

void WaylandPresenterTest::probeAndRings()
{
    QFETCH(int, output);
    QFETCH(QPoint, local);
    const wltest::OutputLayout &place = sway->outputs()[output];
    const QPoint global = place.logical.topLeft() + local;
    QVERIFY(sway->setCursor(global));
    const QImage before = sway->settledScreenshot(place.name);

    wayland::PointerProbe probe(*connection, scaledTimeout(2000));
    const wayland::Output *found = nullptr;
    QPointF position;
    bool answered = false;
    probe.find([&](const wayland::Output *at, QPointF where) {
        answered = true;
        found = at;
        position = where;
    });
    QVERIFY(QTest::qWaitFor([&] { return answered; }, scaledTimeout(5000)));
    QVERIFY(found);
    QCOMPARE(found->name, place.name);
    QCOMPARE(found->scale, place.scale);
    QCOMPARE(position.toPoint(), local);
    // The layout's place of the output, for the presenter's global areas.
    QCOMPARE(found->layout, place.logical);

    Ringcast overlay(wayland::WaylandPresenter::factory(*connection));
    overlay.setLook(settings::read(settings::Store()).look);
    overlay.forceEffect(animation::Rings);
    overlay.startAnimation(global);
    QVERIFY(overlay.animating());
    QCOMPARE(overlay.translucent(), true);

    const QPointF centre = QPointF(local) * place.scale;
    const int reach = 100 * place.scale;
    const QRect around(centre.toPoint() - QPoint(reach, reach), QSize(2 * reach, 2 * reach));
    const int cursor = 40 * place.scale;
    const QRect hotspot(centre.toPoint() - QPoint(cursor, cursor), QSize(2 * cursor, 2 * cursor));
    QPointF centroid;
    QRect box;
    int count = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return wltest::changedPixels(sway->screenshot(place.name), before, around, &centroid, &box, &count, hotspot)
                   && count > 50;
        },
        scaledTimeout(3000)));
    // The widget's centre is its rect()'s, a pixel up and left of the middle,
    // as on X11.
    QVERIFY2(qAbs(centroid.x() - centre.x()) <= 3 * place.scale && qAbs(centroid.y() - centre.y()) <= 3 * place.scale,
             qPrintable(QStringLiteral("centroid %1,%2").arg(centroid.x()).arg(centroid.y())));
    QVERIFY(around.contains(box));
    QVERIFY(QTest::qWaitFor([&] { return !overlay.animating(); }, scaledTimeout(10000)));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !wltest::changedPixels(sway->screenshot(place.name), before, around, &centroid, &box, &count,
                                          hotspot);
        },
        scaledTimeout(2000)));
}

void WaylandPresenterTest::probeGivesUpWithButtonHeld()
{
    QVERIFY(sway->setCursor(QPoint(100, 100)));
    QVERIFY(sway->press());
    wayland::PointerProbe probe(*connection, 300);
    bool answered = false;
    const wayland::Output *found = &*connection->outputs().front();
    QElapsedTimer waited;
    waited.start();
    probe.find([&](const wayland::Output *at, QPointF) {
        answered = true;
        found = at;
    });
    QVERIFY(QTest::qWaitFor([&] { return answered; }, scaledTimeout(5000)));
    QVERIFY(sway->release());
    QCOMPARE(found, nullptr);
    // A coarse timer may fire up to 5 % early.
    QVERIFY(waited.elapsed() >= 280);
    QVERIFY(!probe.searching());
}

// A surface that shows nothing is neither drawn nor committed for a frame
// that shows nothing: no frame callback is asked for, so none wakes us.
void WaylandPresenterTest::emptyFramesCommitNothing()
{
    const effectpaint::Frame empty{animation::Rings, 0, 150, 0, QPoint(100, 100), nullptr};
    const effectpaint::Frame rings{animation::Rings, 150, 150, 0, QPoint(100, 100), nullptr};
    QVERIFY(!effectpaint::showsNothing(rings, QSize(200, 200)));
    effectpaint::Frame latest = empty;
    wayland::FrameSurface surface(*connection, *connection->outputs().front(), QPoint(100, 100), 200,
                                  [&] { return std::optional(latest); });
    int callbacks = 0;
    surface.frameDone = [&] { ++callbacks; };
    surface.present(empty);
    QVERIFY(QTest::qWaitFor([&] { return !surface.awaitingCompositor(); }, scaledTimeout(5000)));
    QVERIFY(surface.showsNothing());

    latest = rings;
    surface.present(rings);
    QVERIFY(surface.awaitingCompositor());
    QVERIFY(QTest::qWaitFor([&] { return callbacks == 1; }, scaledTimeout(5000)));
    QVERIFY(!surface.showsNothing());

    // The rings go: one clearing frame, then nothing more.
    latest = empty;
    surface.present(empty);
    QVERIFY(surface.awaitingCompositor());
    QVERIFY(QTest::qWaitFor([&] { return callbacks == 2; }, scaledTimeout(5000)));
    QVERIFY(surface.showsNothing());
    for (int i = 0; i < 5; ++i)
        surface.present(empty);
    QVERIFY(!surface.awaitingCompositor());
    QTest::qWait(100);
    QCOMPARE(callbacks, 2);
}

// An output turned off while the overlay plays there and while the probe
// looks at it: the compositor closes our surfaces there (sway keeps the
// output's global); the animation runs out, and a later probe finds the
// pointer on what is left.
void WaylandPresenterTest::outputGoesMidAnimation()
{
    const wltest::OutputLayout &second = sway->outputs()[1];
    const QPoint global = second.logical.topLeft() + QPoint(160, 120);
    QVERIFY(sway->setCursor(global));
    Ringcast overlay(wayland::WaylandPresenter::factory(*connection));
    overlay.forceEffect(animation::Rings);
    overlay.startAnimation(global);
    wayland::PointerProbe probe(*connection, scaledTimeout(1000));
    probe.find([](const wayland::Output *, QPointF) {});
    QVERIFY(sway->msg({"output", second.name, "disable"}));
    QVERIFY(QTest::qWaitFor([&] { return !overlay.animating(); }, scaledTimeout(10000)));
    QVERIFY(QTest::qWaitFor([&] { return !probe.searching(); }, scaledTimeout(5000)));

    QVERIFY(sway->setCursor(QPoint(200, 200)));
    const wayland::Output *found = nullptr;
    bool answered = false;
    probe.find([&](const wayland::Output *at, QPointF) {
        answered = true;
        found = at;
    });
    QVERIFY(QTest::qWaitFor([&] { return answered; }, scaledTimeout(5000)));
    QVERIFY(found);
    QCOMPARE(found->name, QStringLiteral("HEADLESS-1"));
    QVERIFY(sway->msg({"output", second.name, "enable"}));
}

QTEST_MAIN(WaylandPresenterTest)
#include "tst_waylandpresenter.moc"
