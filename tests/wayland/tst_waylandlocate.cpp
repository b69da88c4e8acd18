#include "tests/support/TestSupport.h"
#include "tests/wayland/Sway.h"

#include <QtTest>

using testsupport::RingcastProcess;
using testsupport::scaledTimeout;

// Whether a copy runs, and beside an X display (Qt's platform xcb, as on
// XWayland) or without one (Qt's platform wayland).
enum class Copy { None, BesideX, WithoutX };
Q_DECLARE_METATYPE(Copy)

namespace {
const QString kStarted = QStringLiteral("Animation started at position:");
const QString kFinished = QStringLiteral("Animation finished");
const QString kNotFound = QStringLiteral("Pointer not found within");
} // namespace

// `ringcast --locate` on a compositor with a layer shell, with no copy
// running: the rings on the output that holds the pointer, centred on it,
// and a click there reaches the window under them.
class WaylandLocateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ringsAtPointer_data();
    void ringsAtPointer();
    void buttonHeldDrawsNothing();

private:
    std::unique_ptr<RingcastProcess> playRings(Copy copy, QPoint global);
    QPoint global(int output, QPoint local) const { return sway->outputs()[output].logical.topLeft() + local; }

    testsupport::TempConfig config;
    std::unique_ptr<wltest::Sway> sway;
    std::vector<std::unique_ptr<wltest::ClickLog>> windows;
};

void WaylandLocateTest::initTestCase()
{
    WLTEST_REQUIRE_SWAY();
    // White rings, slowly: time to look and to click.
    config.write("[General]\ncolorMode=0\nanimationSpeed=1\n");
    QString why;
    sway = wltest::startSway(wltest::twoOutputs(), &why);
    QVERIFY2(sway, qPrintable(why));
    QVERIFY2(wltest::openClickLogs(*sway, &windows, &why), qPrintable(why));
}

void WaylandLocateTest::cleanup()
{
    sway->release();
    for (const auto &window : windows)
        window->forget();
}

void WaylandLocateTest::ringsAtPointer_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QPoint>("local");
    QTest::addColumn<Copy>("copy");
    QTest::newRow("first output") << 0 << QPoint(300, 250) << Copy::None;
    QTest::newRow("second output, scale 2") << 1 << QPoint(150, 110) << Copy::None;
    QTest::newRow("first output, a copy beside an X display") << 0 << QPoint(500, 150) << Copy::BesideX;
    QTest::newRow("second output, a copy beside an X display") << 1 << QPoint(170, 125) << Copy::BesideX;
    QTest::newRow("first output, a copy without X") << 0 << QPoint(250, 400) << Copy::WithoutX;
    QTest::newRow("second output, a copy without X") << 1 << QPoint(160, 130) << Copy::WithoutX;
}

// The effect is drawn at random at each start of the program (and kept for
// a while by a running copy); the rings are the one whose pixels centre on
// the pointer, so copies are started until one plays them.
std::unique_ptr<RingcastProcess> WaylandLocateTest::playRings(Copy copyKind, QPoint global)
{
    const bool withCopy = copyKind != Copy::None;
    QStringList env = sway->clientEnv();
    if (copyKind == Copy::BesideX)
        env.removeAll(QStringLiteral("DISPLAY"));
    const QString expected = QStringLiteral("QPoint(%1,%2)").arg(global.x()).arg(global.y());
    for (int attempt = 0; attempt < 30; ++attempt) {
        std::unique_ptr<RingcastProcess> copy;
        if (withCopy) {
            copy = std::make_unique<RingcastProcess>(QStringList(), env);
            // Its overlay is the compositor's surface: no word that it shows
            // over XWayland windows only.
            if (!copy->waitForLine(QStringLiteral("Ringcast started"))
                || copy->countLines(QStringLiteral("Overlay: native Wayland layer surfaces")) != 1
                || copy->countLines(QStringLiteral("Wayland session: the hotkey and the mouse shake only work")) != 0)
                return nullptr;
        }
        auto locate = std::make_unique<RingcastProcess>(QStringList{"--locate"}, env);
        RingcastProcess &player = withCopy ? *copy : *locate;
        if (!player.waitForLine(kStarted))
            return nullptr;
        const QString started = player.lines().filter(kStarted).first();
        if (!started.contains(expected)) {
            qWarning() << started << "expected" << expected;
            return nullptr;
        }
        if (started.endsWith(QLatin1String("effect: 0")))
            return withCopy ? std::move(copy) : std::move(locate);
    }
    return nullptr;
}

void WaylandLocateTest::ringsAtPointer()
{
    QFETCH(int, output);
    QFETCH(QPoint, local);
    QFETCH(Copy, copy);
    const bool withCopy = copy != Copy::None;
    const wltest::OutputLayout &place = sway->outputs()[output];
    QVERIFY(sway->setCursor(global(output, local)));
    const QImage before = sway->settledScreenshot(place.name);
    QVERIFY(!before.isNull());

    const std::unique_ptr<RingcastProcess> played = playRings(copy, global(output, local));
    QVERIFY(played);
    RingcastProcess &locate = *played;
    QVERIFY(locate.waitForLine(QStringLiteral("Wayland overlay on output %1 at scale %2").arg(place.name).arg(place.scale)));

    // Device pixels: the output's scale.
    const QPointF centre = QPointF(local) * place.scale;
    const int reach = 100 * place.scale;
    const QRect around(centre.toPoint() - QPoint(reach, reach), QSize(2 * reach, 2 * reach));
    // The cursor is drawn into the screenshots, and its image may change as
    // the pointer's focus moves to the probe and back: a square about the
    // pointer, which keeps the centroid where it is, is left out.
    const int cursor = 40 * place.scale;
    const QRect hotspot(centre.toPoint() - QPoint(cursor, cursor), QSize(2 * cursor, 2 * cursor));
    QPointF centroid;
    QRect box;
    int count = 0;
    const bool seen = QTest::qWaitFor(
        [&] {
            const QImage shot = sway->screenshot(place.name);
            return wltest::changedPixels(shot, before, around, &centroid, &box, &count, hotspot) && count > 50;
        },
        scaledTimeout(3000));
    QVERIFY2(seen, qPrintable(locate.lines().join('\n')));
    // Whole rings about the pointer: their pixels' centre is the pointer's
    // (the running copy's widget centres them a pixel up and left, as on X11).
    QVERIFY2(qAbs(centroid.x() - centre.x()) <= 3 * place.scale && qAbs(centroid.y() - centre.y()) <= 3 * place.scale,
             qPrintable(QStringLiteral("centroid %1,%2 box %3,%4 %5x%6")
                            .arg(centroid.x())
                            .arg(centroid.y())
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())));
    // Nothing outside the overlay's square.
    QVERIFY(around.contains(box));

    // The click at the rings reaches the window under them while they show.
    QCOMPARE(locate.countLines(kFinished), 0);
    QVERIFY(sway->press());
    QVERIFY(sway->release());
    QPoint at;
    QVERIFY(windows[output]->waitClick(&at, scaledTimeout(5000)));
    QCOMPARE(at, local);
    QCOMPARE(locate.countLines(kFinished), 0);

    if (withCopy)
        QVERIFY(locate.waitForLine(kFinished, 10000));
    else
        QCOMPARE(locate.waitForExit(10000), 0);
    QCOMPARE(locate.countLines(kFinished), 1);
    QPointF after;
    QVERIFY(QTest::qWaitFor(
        [&] { return !wltest::changedPixels(sway->screenshot(place.name), before, around, &after, &box, nullptr, hotspot); },
        scaledTimeout(2000)));
}

// While a button is held the compositor sends no enter: the probe gives up
// within its bound, and nothing is drawn.
void WaylandLocateTest::buttonHeldDrawsNothing()
{
    const QPoint local(400, 300);
    QVERIFY(sway->setCursor(global(0, local)));
    const QImage before = sway->settledScreenshot(QStringLiteral("HEADLESS-1"));
    QVERIFY(sway->press());
    RingcastProcess locate({"--locate"}, sway->clientEnv());
    QElapsedTimer waited;
    waited.start();
    int count = 0;
    QPointF centroid;
    QRect box;
    int status = RingcastProcess::kTimedOut;
    while ((status = locate.waitForExit(50)) == RingcastProcess::kTimedOut && waited.elapsed() < scaledTimeout(5000)) {
        wltest::changedPixels(sway->screenshot(QStringLiteral("HEADLESS-1")), before, QRect(0, 0, 800, 600),
                              &centroid, &box, &count, QRect(local - QPoint(40, 40), QSize(80, 80)));
        QCOMPARE(count, 0);
    }
    QCOMPARE(status, 0);
    QCOMPARE(locate.countLines(kNotFound), 1);
    QCOMPARE(locate.countLines(kStarted), 0);
    QVERIFY(sway->release());
}

QTEST_GUILESS_MAIN(WaylandLocateTest)
#include "tst_waylandlocate.moc"
