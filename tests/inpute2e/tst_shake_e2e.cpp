#include "TestSupport.h"
#include "XSupport.h"

#include <QtTest>

using testsupport::RingcastProcess;

// The real binary under Xvfb, the pointer driven by xdotool. Each shake is
// one chained xdotool command: separate processes would stretch the timing.
class ShakeEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void leftRightShakeStartsTheEffect();
    void upDownShakeDetectsNothing();
    void disabledInStoreDetectsNothing();

private:
    void startAt(QPoint start);
    static void shake(QPoint from, QPoint to, int moves);
    bool detectsNothing();

    testsupport::TempConfig config;
    xsupport::XConnection x;
    std::unique_ptr<RingcastProcess> process;
};

static const char kDetected[] = "Mouse shake detected";

void ShakeEndToEndTest::init()
{
    QVERIFY(x.ok());
}

void ShakeEndToEndTest::cleanup()
{
    process.reset();
    config.remove();
}

// The pointer is placed first, so the instance's first sample is `start`.
void ShakeEndToEndTest::startAt(QPoint start)
{
    x.movePointer(start.x(), start.y());
    process = std::make_unique<RingcastProcess>();
    QVERIFY(process->waitForLine("Ringcast started"));
}

// Alternates between `to` and `from`, 40 ms apart, starting with `to`.
void ShakeEndToEndTest::shake(QPoint from, QPoint to, int moves)
{
    QStringList args;
    for (int i = 0; i < moves; ++i) {
        const QPoint p = i % 2 == 0 ? to : from;
        args << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep" << "0.04";
    }
    QCOMPARE(QProcess::execute("xdotool", args), 0);
}

bool ShakeEndToEndTest::detectsNothing()
{
    // Generous: the last moves need only a few polls to be seen.
    return !process->waitForLine(kDetected, 1000) && !x.findOverlay();
}

void ShakeEndToEndTest::leftRightShakeStartsTheEffect()
{
    const QPoint left(400, 500), right(600, 500);
    startAt(left);
    // Seven moves: the fourth stroke (back to the left) makes three
    // alternations; the three after it are too few for another detection.
    shake(left, right, 7);
    QVERIFY(process->waitForLine("Animation started at position: QPoint(400,500)"));
    QVERIFY(x.waitForOverlay(true));
    QCOMPARE(x.findOverlay()->geometry, QRect(300, 400, 200, 200));
    QTest::qWait(300); // the moves after the detection
    const QStringList lines = process->lines();
    QCOMPARE(process->countLines(kDetected), 1);
    QCOMPARE(lines.count("Mouse shake detected (alternations= 3 ) at position: QPoint(400,500)"), 1);
}

void ShakeEndToEndTest::upDownShakeDetectsNothing()
{
    startAt(QPoint(400, 500));
    shake(QPoint(400, 500), QPoint(400, 200), 7);
    QVERIFY(detectsNothing());
    // The same instance still detects a horizontal shake.
    shake(QPoint(400, 200), QPoint(650, 200), 7);
    QVERIFY(process->waitForLine("Mouse shake detected (alternations= 3 ) at position: QPoint(400,200)"));
}

void ShakeEndToEndTest::disabledInStoreDetectsNothing()
{
    config.write("[General]\nenableShake=false\n");
    startAt(QPoint(400, 500));
    shake(QPoint(400, 500), QPoint(600, 500), 7);
    QVERIFY(detectsNothing());
    QCOMPARE(process->raw().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(ShakeEndToEndTest)
#include "tst_shake_e2e.moc"
