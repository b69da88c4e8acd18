#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

using testsupport::RingcastProcess;

// The real binary under Xvfb, the pointer moved with XTest motion, which
// reaches the server as a mouse's does (raw motion included); a warp
// (xdotool mousemove) would not wake a resting poll.
class ShakeEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void leftRightShakeStartsTheEffect();
    void upDownShakeDetectsNothing();
    void disabledInStoreDetectsNothing();
    void restsWhileThePointerDoes();

private:
    void startAt(QPoint start);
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
    x.shake(left, right, 7);
    QVERIFY(process->waitForLine("Animation started at position: QPoint(400,500)"));
    QVERIFY(x.waitForOverlay(true));
    // Started at the left end of the shake, it follows the pointer on.
    QVERIFY(QTest::qWaitFor(
        [this] {
            const auto overlay = x.findOverlay();
            return overlay && testsupport::centredOn(overlay->geometry, x.pointer(), x.screenGeometry());
        },
        testsupport::scaledTimeout(2000)));
    QTest::qWait(300); // the moves after the detection
    const QStringList lines = process->lines();
    QCOMPARE(process->countLines(kDetected), 1);
    QCOMPARE(lines.count("Mouse shake detected (alternations= 3 ) at position: QPoint(400,500)"), 1);
}

void ShakeEndToEndTest::upDownShakeDetectsNothing()
{
    startAt(QPoint(400, 500));
    x.shake(QPoint(400, 500), QPoint(400, 200), 7);
    QVERIFY(detectsNothing());
    // The same instance still detects a horizontal shake.
    x.shake(QPoint(400, 200), QPoint(650, 200), 7);
    QVERIFY(process->waitForLine("Mouse shake detected (alternations= 3 ) at position: QPoint(400,200)"));
}

void ShakeEndToEndTest::disabledInStoreDetectsNothing()
{
    config.write("[General]\nenableShake=false\n");
    startAt(QPoint(400, 500));
    x.shake(QPoint(400, 500), QPoint(600, 500), 7);
    QVERIFY(detectsNothing());
    QCOMPARE(process->raw().state(), QProcess::Running);
}

// Context switches of all the process's threads so far.
static qint64 switchesOf(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

// A poll that ticks wakes the process 100 times a second; a resting one not
// at all. The bound is loose: it only tells the two apart.
void ShakeEndToEndTest::restsWhileThePointerDoes()
{
    startAt(QPoint(400, 500));
    x.shake(QPoint(400, 500), QPoint(420, 500), 3); // moves too short for a stroke
    QTest::qWait(500);
    const qint64 before = switchesOf(process->pid());
    QTest::qSleep(2000);
    const qint64 woken = switchesOf(process->pid()) - before;
    qInfo("resting pointer: %lld context switches in 2 s", woken);
    QVERIFY2(woken < 40, qPrintable(QString::number(woken) + " wake-ups in 2 s"));
    // The first motion after the rest restarts the poll in time for a shake.
    x.shake(QPoint(400, 500), QPoint(600, 500), 7);
    QVERIFY(process->waitForLine("Mouse shake detected (alternations= 3 ) at position: QPoint(400,500)"));
}

QTEST_GUILESS_MAIN(ShakeEndToEndTest)
#include "tst_shake_e2e.moc"
