#include "tests/e2e/PortalBus.h"
#include "tests/support/TestSupport.h"
#include "tests/wayland/Sway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <memory>

using testsupport::RingcastProcess;
using testsupport::scaledTimeout;

namespace {

const QString kAlreadyRunning = QStringLiteral("Ringcast is already running on this display");
const QString kStarted = QStringLiteral("Ringcast started");

// Where the animation starts: at the pointer where the overlay finds it (the
// native overlay); else only that it starts.
QString playedAt(QPoint at)
{
#ifdef RINGCAST_NATIVE_WAYLAND
    return QStringLiteral("Animation started at position: QPoint(%1,%2)").arg(at.x()).arg(at.y());
#else
    Q_UNUSED(at)
    return QStringLiteral("Animation started at position");
#endif
}

std::unique_ptr<wltest::Sway> startSway(QString *why)
{
    return wltest::startSway({{QStringLiteral("HEADLESS-1"), QRect(0, 0, 640, 480), 1}}, why);
}

// The first node of sway's tree that `match` takes, depth first.
QJsonObject findNode(const QJsonObject &node, const std::function<bool(const QJsonObject &)> &match)
{
    if (match(node))
        return node;
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(children).toArray()) {
            const QJsonObject found = findNode(child.toObject(), match);
            if (!found.isEmpty())
                return found;
        }
    return {};
}

} // namespace

// The triggers on a real Wayland display with no X server: headless sway.
class WaylandTriggersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void secondStartFindsTheFirst();
    void otherWaylandDisplayRunsItsOwnCopy();
    void locateReachesTheRunningCopy();
    void locateThroughTheSocketLoadsNoQt();
    void settingsDialogIsANormalWindow();
    void portalHotkeyPlays();

private:
#ifdef RINGCAST_NATIVE_WAYLAND
    // Whether the overlay draws about `at` (on the first output, scale 1)
    // within a few seconds, and nowhere else, against `before`.
    bool drawnAround(QPoint at, const QImage &before, QString *why);
#endif

    testsupport::TempConfig config;
    std::unique_ptr<wltest::Sway> sway;
};

void WaylandTriggersTest::initTestCase()
{
    WLTEST_REQUIRE_SWAY();
    // White rings, slowly: time to look.
    config.write("[General]\ncolorMode=0\nanimationSpeed=1\n");
    QString why;
    sway = startSway(&why);
    QVERIFY2(sway, qPrintable(why));
}

#ifdef RINGCAST_NATIVE_WAYLAND
bool WaylandTriggersTest::drawnAround(QPoint at, const QImage &before, QString *why)
{
    // The default rings start at an effective radius of 150.
    const QRect around(at - QPoint(180, 180), QSize(360, 360));
    // The cursor is in the screenshots, and its image may change while the
    // probe has the pointer: a square about it is left out.
    const QRect cursor(at - QPoint(40, 40), QSize(80, 80));
    QPointF centroid;
    QRect box;
    int count = 0;
    const bool seen = QTest::qWaitFor(
        [&] {
            return wltest::changedPixels(sway->screenshot(QStringLiteral("HEADLESS-1")), before, QRect(0, 0, 640, 480),
                                         &centroid, &box, &count, cursor)
                   && count > 50;
        },
        scaledTimeout(3000));
    *why = QStringLiteral("%1 pixels changed in %2,%3 %4x%5").arg(count).arg(box.x()).arg(box.y()).arg(box.width())
               .arg(box.height());
    return seen && around.contains(box);
}
#endif

void WaylandTriggersTest::secondStartFindsTheFirst()
{
    RingcastProcess first(QStringList(), sway->clientEnv());
    QVERIFY(first.waitForLine(kStarted, scaledTimeout(10000)));
    RingcastProcess second(QStringList(), sway->clientEnv());
    QCOMPARE(second.waitForExit(10000), 0);
    QCOMPARE(second.countLines(kAlreadyRunning), 1);
    QCOMPARE(second.countLines(kStarted), 0);
    QCOMPARE(first.waitForExit(200), RingcastProcess::kTimedOut);
    // No session bus here: one word for the portal, one for the shake.
    QCOMPARE(first.countLines(QStringLiteral("No desktop shortcut portal answers")), 1);
    QCOMPARE(first.countLines(QStringLiteral("the mouse shake and double-tap Ctrl are seen only")), 1);
#ifdef RINGCAST_NATIVE_WAYLAND
    // Not the X11 overlay's word: this overlay finds the pointer everywhere.
    QCOMPARE(first.countLines(QStringLiteral("Wayland session: the hotkey and the mouse shake only work")), 0);
#endif
}

void WaylandTriggersTest::otherWaylandDisplayRunsItsOwnCopy()
{
    QString why;
    const auto other = startSway(&why);
    QVERIFY2(other, qPrintable(why));
    RingcastProcess first(QStringList(), sway->clientEnv());
    QVERIFY(first.waitForLine(kStarted, scaledTimeout(10000)));
    RingcastProcess second(QStringList(), other->clientEnv());
    QVERIFY(second.waitForLine(kStarted, scaledTimeout(10000)));
    QCOMPARE(second.countLines(kAlreadyRunning), 0);
}

void WaylandTriggersTest::locateReachesTheRunningCopy()
{
    // No X display: the request can only go through the Wayland socket.
    RingcastProcess copy(QStringList(), sway->clientEnv());
    QVERIFY(copy.waitForLine(kStarted, scaledTimeout(10000)));
    const QPoint at(300, 200);
    QVERIFY(sway->setCursor(at));
    const QImage before = sway->screenshot(QStringLiteral("HEADLESS-1"));
    RingcastProcess locate({"--locate"}, sway->clientEnv());
    QCOMPARE(locate.waitForExit(10000), 0);
    QVERIFY(copy.waitForLine(playedAt(at), scaledTimeout(5000)));
    QCOMPARE(locate.countLines(QStringLiteral("Animation started")), 0);
#ifdef RINGCAST_NATIVE_WAYLAND
    QString why;
    QVERIFY2(drawnAround(at, before, &why), qPrintable(why));
#endif
    QVERIFY(copy.waitForLine(QStringLiteral("Animation finished"), scaledTimeout(10000)));
}

// The datagram is sent by the launcher, which maps libc and libxcb, not Qt
// (the dynamic loader's own account, through an exec too).
void WaylandTriggersTest::locateThroughTheSocketLoadsNoQt()
{
    RingcastProcess copy(QStringList(), sway->clientEnv());
    QVERIFY(copy.waitForLine(kStarted, scaledTimeout(10000)));
    const QPoint at(320, 240);
    QVERIFY(sway->setCursor(at));
    RingcastProcess locate({"--locate"}, sway->clientEnv() << QStringLiteral("LD_DEBUG=libs"));
    QCOMPARE(locate.waitForExit(10000), 0);
    QVERIFY(copy.waitForLine(playedAt(at), scaledTimeout(5000)));
    const QStringList loaded = locate.lines().filter(QStringLiteral("calling init:"));
    QVERIFY2(!loaded.filter(QStringLiteral("libxcb.so")).isEmpty(), qPrintable(locate.lines().join('\n')));
    QVERIFY2(locate.lines().filter(QStringLiteral("libQt5")).isEmpty(), qPrintable(loaded.join('\n')));
    QVERIFY(copy.waitForLine(QStringLiteral("Animation finished"), scaledTimeout(10000)));
}

void WaylandTriggersTest::settingsDialogIsANormalWindow()
{
    RingcastProcess dialog({"--settings"}, sway->clientEnv());
    QJsonObject window;
    const bool shown = QTest::qWaitFor(
        [&] {
            QByteArray tree;
            if (!sway->msg({"-t", "get_tree"}, &tree))
                return false;
            window = findNode(QJsonDocument::fromJson(tree).object(), [](const QJsonObject &node) {
                return node.value("name").toString() == QLatin1String("Ringcast Settings");
            });
            return !window.isEmpty();
        },
        scaledTimeout(10000));
    QVERIFY2(shown, "no window \"Ringcast Settings\" in sway's tree");
    // A toplevel that the compositor manages, named for its menu entry; a
    // layer surface would never be in the tree.
    QCOMPARE(window.value("app_id").toString(), QStringLiteral("ringcast-settings"));
    QVERIFY2(window.value("type").toString().endsWith(QLatin1String("con")), qPrintable(window.value("type").toString()));
    QVERIFY(window.value("visible").toBool());
    QCOMPARE(dialog.waitForExit(200), RingcastProcess::kTimedOut);
}

void WaylandTriggersTest::portalHotkeyPlays()
{
    PortalBus portal;
    QVERIFY(portal.serve());
    RingcastProcess copy(QStringList(), sway->clientEnv() << portal.environment());
    QVERIFY(copy.waitForLine(QStringLiteral("Hotkey bound through the shortcut portal: CTRL+ALT+m"),
                             scaledTimeout(10000)));
    const QPoint at(200, 150);
    QVERIFY(sway->setCursor(at));
    const QImage before = sway->screenshot(QStringLiteral("HEADLESS-1"));
    portal.say("activate locate");
    QVERIFY(copy.waitForLine(playedAt(at), scaledTimeout(5000)));
    QCOMPARE(copy.countLines(QStringLiteral("No desktop shortcut portal answers")), 0);
#ifdef RINGCAST_NATIVE_WAYLAND
    QString why;
    QVERIFY2(drawnAround(at, before, &why), qPrintable(why));
#endif
    QVERIFY(copy.waitForLine(QStringLiteral("Animation finished"), scaledTimeout(10000)));
}

QTEST_GUILESS_MAIN(WaylandTriggersTest)
#include "tst_waylandtriggers.moc"
