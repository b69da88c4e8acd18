#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <memory>

using testsupport::RingcastProcess;

// "ringcast --locate" under Xvfb: handed to the copy running on the display,
// or played by the command itself when none is.
class LocateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void runningCopyPlaysAtThePointer();
    void withoutACopyPlaysOnceItself();
    void oneShotLeavesTheDisplayUnclaimed();
    void followsEnableAnimation_data();
    void followsEnableAnimation();

private:
    testsupport::TempConfig config;
    xsupport::XConnection x;
};

namespace {

const QString kStarted = "Animation started at position:";
const QString kFinished = "Animation finished";

QString startLine(const QPoint &p)
{
    return QString("Animation started at position: QPoint(%1,%2) effect:").arg(p.x()).arg(p.y());
}

std::unique_ptr<RingcastProcess> runningCopy()
{
    auto copy = std::make_unique<RingcastProcess>();
    return copy->waitForLine("Ringcast started") ? std::move(copy) : nullptr;
}

} // namespace

void LocateTest::initTestCase()
{
    QVERIFY(x.ok());
}

void LocateTest::cleanup()
{
    config.remove();
}

void LocateTest::runningCopyPlaysAtThePointer()
{
    auto copy = runningCopy();
    QVERIFY(copy);
    for (const QPoint &pointer : {QPoint(321, 123), QPoint(900, 700)}) {
        x.movePointer(pointer.x(), pointer.y());
        const int from = copy->lines().size();
        RingcastProcess locate({"--locate"});
        QCOMPARE(locate.waitForExit(), 0);
        // Back before the copy's animation is over: it has not even ended.
        QVERIFY(!copy->lines().mid(from).contains(kFinished));
        QVERIFY(copy->waitForLine(startLine(pointer), 5000, from));
        QVERIFY(x.waitForOverlay(true));
        QVERIFY(copy->waitForLine(kFinished, 5000, from));
        QCOMPARE(copy->lines().mid(from).filter(kStarted).size(), 1);
        QVERIFY2(locate.lines().isEmpty(), qPrintable(locate.lines().join('\n')));
    }
}

void LocateTest::withoutACopyPlaysOnceItself()
{
    const QPoint pointer(444, 333);
    x.movePointer(pointer.x(), pointer.y());
    RingcastProcess locate({"--locate"});
    QVERIFY(locate.waitForLine(startLine(pointer)));
    QVERIFY(x.waitForOverlay(true));
    QVERIFY(locate.waitForLine(kFinished));
    QCOMPARE(locate.waitForExit(), 0);
    QCOMPARE(locate.lines().filter(kStarted).size(), 1);
    QVERIFY(!x.findOverlay());
}

void LocateTest::oneShotLeavesTheDisplayUnclaimed()
{
    // Slow rings: some 16 s of animation, with a normal start in between.
    config.write("[General]\nmaxRadius=500\nsizeMultiplierPercent=200\nanimationSpeed=1\n");
    RingcastProcess locate({"--locate"});
    QVERIFY(locate.waitForLine(kStarted));
    auto copy = runningCopy();
    QVERIFY2(copy, "a normal start runs beside the one-shot play");
    QCOMPARE(copy->countLines("Ringcast is already running on this display"), 0);
    // And a second --locate goes to that copy.
    const QPoint pointer(500, 400);
    x.movePointer(pointer.x(), pointer.y());
    RingcastProcess second({"--locate"});
    QCOMPARE(second.waitForExit(), 0);
    QVERIFY(copy->waitForLine(startLine(pointer)));
    QCOMPARE(locate.raw().state(), QProcess::Running);
}

void LocateTest::followsEnableAnimation_data()
{
    QTest::addColumn<bool>("withCopy");
    QTest::newRow("a running copy") << true;
    QTest::newRow("no copy") << false;
}

void LocateTest::followsEnableAnimation()
{
    QFETCH(bool, withCopy);
    config.write("[General]\nenableAnimation=false\n");
    std::unique_ptr<RingcastProcess> copy;
    if (withCopy)
        QVERIFY(copy = runningCopy());
    RingcastProcess locate({"--locate"});
    QCOMPARE(locate.waitForExit(), 0);
    RingcastProcess &player = withCopy ? *copy : locate;
    QVERIFY(player.waitForLine("Animation disabled in settings"));
    QCOMPARE(player.countLines(kStarted), 0);
    QVERIFY(!x.waitForOverlay(true, 500));
}

QTEST_GUILESS_MAIN(LocateTest)
#include "tst_locate.moc"
