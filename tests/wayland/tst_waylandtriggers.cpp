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

std::unique_ptr<wltest::Sway> startSway(QString *why)
{
    auto sway = std::make_unique<wltest::Sway>(
        QVector<wltest::OutputSpec>{{QStringLiteral("HEADLESS-1"), QRect(0, 0, 640, 480), 1}});
    if (!sway->start(why))
        return nullptr;
    return sway;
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
    void settingsDialogIsANormalWindow();
    void portalHotkeyPlays();

private:
    std::unique_ptr<wltest::Sway> sway;
};

void WaylandTriggersTest::initTestCase()
{
    if (!wltest::Sway::installed()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("sway, swaymsg or grim missing");
        QSKIP("sway, swaymsg or grim missing");
    }
    QString why;
    sway = startSway(&why);
    QVERIFY2(sway, qPrintable(why));
}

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
    RingcastProcess copy(QStringList(), sway->clientEnv());
    QVERIFY(copy.waitForLine(kStarted, scaledTimeout(10000)));
    RingcastProcess locate({"--locate"}, sway->clientEnv());
    QCOMPARE(locate.waitForExit(10000), 0);
    QVERIFY(copy.waitForLine(QStringLiteral("Animation started at position"), scaledTimeout(5000)));
    QCOMPARE(locate.countLines(QStringLiteral("Animation started")), 0);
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
    QVERIFY(sway->setCursor(QPoint(200, 150)));
    portal.say("activate locate");
    QVERIFY(copy.waitForLine(QStringLiteral("Animation started at position"), scaledTimeout(5000)));
    QCOMPARE(copy.countLines(QStringLiteral("No desktop shortcut portal answers")), 0);
}

QTEST_GUILESS_MAIN(WaylandTriggersTest)
#include "tst_waylandtriggers.moc"
