#include "tests/reliability/Hotkey.h"
#include "tests/reliability/Memory.h"

#include <QElapsedTimer>
#include <QtTest>

using testsupport::RingcastProcess;

namespace {
constexpr int kWarmUpMs = 15000;
constexpr int kStormMs = 60000;
constexpr int kSwingMs = 40;
constexpr int kRingsWithinMs = 180000;

struct Counts {
    qint64 presses = 0;
    qint64 swings = 0;
};

// Ctrl and Alt held while M goes down and up as fast as the server takes it,
// and the pointer swings 400 px left and right every 40 ms: a running shake.
Counts storm(xsupport::XConnection &x, RingcastProcess &process, int ms)
{
    Counts counts;
    QElapsedTimer clock;
    clock.start();
    qint64 lastSwing = -kSwingMs;
    x.key("Control_L", true);
    x.key("Alt_L", true);
    while (clock.elapsed() < ms) {
        x.key("m", true);
        x.key("m", false);
        ++counts.presses;
        if (clock.elapsed() - lastSwing >= kSwingMs) {
            x.movePointer(counts.swings++ % 2 ? 400 : 800, 500);
            lastSwing = clock.elapsed();
            // Reads the program's log: a full pipe would stall its GUI thread.
            process.raw().waitForReadyRead(0);
            process.lines();
        }
    }
    x.key("Alt_L", false);
    x.key("Control_L", false);
    return counts;
}
// Plays whole animations until one of rings has run to its end. The caches
// that only a whole animation of rings fills (Qt's gradients for the glow,
// the rings' lines down to the smallest radius) are bounded, and fill within
// a user's first animations, not in the storm. An effect kind is kept for
// some seconds, so this may take several of them.
bool playRingsToTheEnd(xsupport::XConnection &x, RingcastProcess &process)
{
    static const QRegularExpression rings(QStringLiteral("Animation started at position: .* effect: 0\\b"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kRingsWithinMs) {
        const int from = process.lines().size();
        pressHotkey(x);
        if (!process.waitForLine(QStringLiteral("Animation started"), 5000, from)
            || !waitForLastFinish(x, process, 10000))
            return false;
        const QStringList lines = process.lines();
        for (int at = from; at < lines.size(); ++at)
            if (rings.match(lines[at]).hasMatch())
                return true;
    }
    return false;
}

// What a storm left behind: the overlay's window if it is still mapped, and
// the log's last lines.
QString stillShown(xsupport::XConnection &x, RingcastProcess &process)
{
    const QStringList lines = process.lines();
    return QStringLiteral("the overlay is still playing or shown (mapped: %1); the log ends:\n")
               .arg(x.findOverlay() ? QStringLiteral("yes") : QStringLiteral("no"))
        + lines.mid(std::max(0, int(lines.size()) - 6)).join('\n');
}
} // namespace

// A minute of hotkey presses and shaking against the real binary: it must
// survive, end its last animation, hide, and hold its memory.
class StormTest : public QObject {
    Q_OBJECT

private slots:
    void hotkeyAndShakeStorm();

private:
    testsupport::TempConfig config;
    xsupport::XConnection x;
};

void StormTest::hotkeyAndShakeStorm()
{
    QVERIFY(x.ok());
    auto process = startListening(x, QStringLiteral("Animation started"));
    QVERIFY(process);
    // Each kind's windows, at both ends of the swing, before the measure:
    // the first buffers of each size are the allocator's, not a leak.
    for (int kind = 1; kind <= 3; ++kind) {
        config.write("[General]\neffect=" + QByteArray::number(kind) + "\n");
        QTest::qWait(testsupport::scaledTimeout(1000));
        storm(x, *process, kWarmUpMs / 3);
        QVERIFY2(waitForLastFinish(x, *process, 120000), qPrintable(stillShown(x, *process)));
    }
    config.write("[General]\neffect=0\n");
    QTest::qWait(testsupport::scaledTimeout(1000));
    QVERIFY2(playRingsToTheEnd(x, *process), "no animation of rings played to its end");
    const qint64 before = residentKiB(process->pid());
    const Counts counts = storm(x, *process, kStormMs);
    QVERIFY2(waitForLastFinish(x, *process, 120000), qPrintable(stillShown(x, *process)));
    QCOMPARE(process->raw().state(), QProcess::Running);
    const qint64 after = residentKiB(process->pid());
    const int starts = process->countLines(QStringLiteral("Animation started"));
    qInfo("%lld presses, %lld swings: %d starts, %d finishes, %d shakes; VmRSS %lld KiB before, "
          "%lld KiB after",
          counts.presses, counts.swings, starts,
          process->countLines(QStringLiteral("Animation finished")),
          process->countLines(QStringLiteral("Mouse shake detected")), before, after);
    QVERIFY(before > 0);
    QVERIFY(starts > 0);
    QVERIFY2(after - before <= kFlatKiB, qPrintable(QString::number(after - before) + " KiB more"));
}

QTEST_GUILESS_MAIN(StormTest)
#include "tst_storm.moc"
