/*
 * Feeds scripted pointer positions and times through the poll and checks what comes out of the log
 * and the overlay. start() writes the settings, builds the overlay and the driver and settles the
 * pointer; tick() then loads the fake clock and the queue of reads that the driver's two callbacks
 * draw from. Results are read back as captured log lines, so the wording of those lines is part of
 * what is tested. The data-driven tests spell their pointer paths as "t:x,y" samples, while the
 * others call tick() directly. cleanup() takes the set-up down after each row, before the next
 * start().
 */
#include "tests/input/PollDriver.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <memory>

// The shake poll around the decision: settings from the store, pointer
// reads, the clock, the log line and the start of the effect. Pointer and
// clock are fakes; each tick is one direct call of the poll.
class ShakePollTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void polls_data();
    void polls();
    void startPositionReadAfterCounting();
    void disabledThenReenabled_data();
    void disabledThenReenabled();
    void rules_data();
    void rules();

private:
    void start(const QByteArray &settings);
    void tick(qint64 time, QPoint position, QList<QPoint> laterReads = {});
    QStringList detections() const;

    testsupport::TempConfig config;
    std::unique_ptr<testsupport::LogCapture> log;
    // Declared before the handler, which holds a raw pointer to it, so that default destruction
    // also removes the handler first.
    std::unique_ptr<Ringcast> overlay;
    std::unique_ptr<PollDriver> handler;
    QList<QPoint> reads; // what the next pointer reads return; the last one repeats
    qint64 now = 0;
    int clockReads = 0;
};

void ShakePollTest::start(const QByteArray &settings)
{
    config.write("[General]\n" + settings);
    overlay = std::make_unique<Ringcast>();
    // The read callback calls first() on this list, so it must hold a position before the driver
    // is constructed.
    reads = {QPoint(0, 0)};
    handler = std::make_unique<PollDriver>(
        overlay.get(), [this] { return reads.size() > 1 ? reads.takeFirst() : reads.first(); },
        [this] { ++clockReads; return now; });
    // Settle at x 0 long ago, so whatever the constructor read is gone by the
    // first stroke of the test.
    tick(-1000000, QPoint(0, 0));
    clockReads = 0;
    // Created last, so the lines checked later come from the test's own ticks and not from the
    // settling above.
    log = std::make_unique<testsupport::LogCapture>();
}

void ShakePollTest::cleanup()
{
    // The handler goes before the overlay it points to. Without this, the next start() would
    // replace the overlay while the old handler still referred to it.
    log.reset();
    handler.reset();
    overlay.reset();
}

void ShakePollTest::tick(qint64 time, QPoint position, QList<QPoint> laterReads)
{
    now = time;
    // The poll's first read takes `position`, further reads take `laterReads` in turn. With no
    // later reads, a second read in the same tick sees the same position.
    reads = QList<QPoint>{position} + laterReads;
    handler->tick();
}

QStringList ShakePollTest::detections() const
{
    QStringList result;
    for (const QString &line : log->lines())
        if (line.startsWith("Mouse shake"))
            result << line;
    return result;
}

static QString detected(int count, int x, int y)
{
    // Compared as a whole string, so the spaces around the count must match the logged line
    // exactly.
    return QStringLiteral("Mouse shake detected (alternations= %1 ) at position: QPoint(%2,%3)")
        .arg(count)
        .arg(x)
        .arg(y);
}

void ShakePollTest::polls_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("samples"); // "t:x,y" per tick
    QTest::addColumn<QStringList>("expected");

    // From x 0 this makes four strokes: right, left, right, left, which is three alternations.
    // Only the last time varies: at 690 the stroke from 0 ms still counts, at 800 it is too old
    // and too few alternations remain.
    const QString worked = "0:80,10 100:0,10 200:80,10 %1:0,10";
    QTest::newRow("defaults, worked example at 690 ms fires")
        << QByteArray() << worked.arg(690) << QStringList{detected(3, 0, 10)};
    QTest::newRow("defaults, worked example at 800 ms does not")
        << QByteArray() << worked.arg(800) << QStringList();
    // The strokes at 0 and 100 are exactly one window apart and still count, so the edge is
    // inclusive. The one at 201 comes 101 ms after its predecessor and adds no detection.
    QTest::newRow("stored thresholds")
        << QByteArray("shakeDistance=10\nshakeWindowMs=100\nshakeAlternations=1\n")
        << "0:10,0 100:0,0 201:10,0" << QStringList{detected(1, 0, 0)};
    // With zero alternations required, a single stroke would fire, so an empty result shows that
    // no stroke was recorded at all.
    QTest::newRow("vertical movement never strokes")
        << QByteArray("shakeAlternations=0\n") << "0:0,900 20:0,0 40:0,900 60:0,0" << QStringList();
    QTest::newRow("diagonal counts by its horizontal part")
        << QByteArray("shakeAlternations=0\n") << "0:80,300 20:100,900"
        << QStringList{detected(0, 80, 300)};
    // Each step is 79 px, one short of the default distance, though the total reaches 237:
    // distance is measured from tick to tick, not accumulated.
    QTest::newRow("slow drift never strokes")
        << QByteArray("shakeAlternations=0\n") << "0:79,0 20:158,0 40:237,0" << QStringList();
    // At distance 0 a move of 1 px is a stroke, but the second sample, which does not move, is
    // none.
    QTest::newRow("unparsable distance reads as 0")
        << QByteArray("shakeDistance=abc\nshakeAlternations=0\n") << "0:1,0 20:1,0"
        << QStringList{detected(0, 1, 0)};
    QTest::newRow("negative window from the store")
        << QByteArray("shakeWindowMs=-1\nshakeAlternations=1\n") << "0:80,0 20:0,0 40:80,0"
        << QStringList();
    QTest::newRow("disabled in the store")
        << QByteArray("enableShake=false\nshakeAlternations=0\n") << "0:500,0 20:0,0 40:500,0"
        << QStringList();
}

void ShakePollTest::polls()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, samples);
    QFETCH(QStringList, expected);
    start(settings);
    for (const QString &sample : samples.split(' ')) {
        const QStringList xy = sample.section(':', 1).split(',');
        tick(sample.section(':', 0, 0).toLongLong(), QPoint(xy[0].toInt(), xy[1].toInt()));
    }
    QCOMPARE(detections(), expected);
    int started = 0;
    for (const QString &line : log->lines())
        started += line.startsWith("Animation started at position:") ? 1 : 0;
    // Counted apart from the detections, so a detection without a start, or a start without a
    // detection, fails too.
    QCOMPARE(started, expected.size());
    QCOMPARE(overlay->animating(), !expected.isEmpty());
}

void ShakePollTest::startPositionReadAfterCounting()
{
    start("shakeAlternations=0\n");
    tick(0, QPoint(100, 5), {QPoint(900, 7)});
    QCOMPARE(detections(), QStringList{detected(0, 900, 7)});
    QVERIFY(log->lines().last().startsWith("Animation started at position: QPoint(900,7) effect:"));
    // The next movement is measured from the tick's own sample, not the later read.
    tick(20, QPoint(150, 5));
    // 150 is 50 px from the sample at 100, too little for a stroke. Measured from the later read
    // at 900 it would be 750 px and fire.
    QCOMPARE(detections().size(), 1);
    tick(40, QPoint(230, 5));
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    QCOMPARE(detections(), (QStringList{detected(0, 900, 7), detected(0, 230, 5)}));
}

void ShakePollTest::disabledThenReenabled_data()
{
    QTest::addColumn<qint64>("reenabledAt");
    QTest::addColumn<QStringList>("expected");
    // The stroke at 270 is the fourth after those at 0, 100 and 200, giving three alternations.
    // 250 lies before the last tick made while off, at 260, which does no harm because the clock
    // is not read then.
    QTest::newRow("soon: the kept strokes complete the shake")
        << qint64(250) << QStringList{detected(3, -100, 0)};
    QTest::newRow("late: the kept strokes expire") << qint64(5000) << QStringList();
}

void ShakePollTest::disabledThenReenabled()
{
    QFETCH(qint64, reenabledAt);
    QFETCH(QStringList, expected);
    start(QByteArray());
    tick(0, QPoint(80, 0));
    tick(100, QPoint(0, 0));
    tick(200, QPoint(80, 0)); // two alternations so far

    config.write("[General]\nenableShake=false\n");
    handler->reload();
    clockReads = 0;
    // Swings this wide would count as strokes if the poll were on, and would spoil the count of 3
    // expected later.
    tick(220, QPoint(900, 0));
    tick(240, QPoint(-900, 0));
    tick(260, QPoint(0, 0));
    QCOMPARE(clockReads, 0);
    QCOMPARE(detections(), QStringList());

    config.write("[General]\nenableShake=true\n");
    handler->reload();
    tick(reenabledAt, QPoint(0, 0)); // no movement since the last poll, though 80 px since the last stroke
    tick(reenabledAt + 20, QPoint(-100, 0));
    // One clock read for each enabled tick, including the one without movement; reload() adds
    // none.
    QCOMPARE(clockReads, 2);
    QCOMPARE(detections(), expected);
}

// The rules in front of the detector: the held button each read reports,
// and the check of the moment of a detection, asked then only.
void ShakePollTest::rules_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("samples");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("fires");
    const QString fires = "0:80,10 100:0,10 200:80,10 690:0,10";
    QTest::newRow("nothing in the way") << QByteArray() << fires << false << true << 1 << true;
    QTest::newRow("a button held") << QByteArray() << fires << true << true << 0 << false;
    QTest::newRow("a button held, rule off")
        << QByteArray("ignoreShakeWhileDragging=false\n") << fires << true << true << 1 << true;
    // Asked once and refused, the poll must not write the detection line either, since rules()
    // expects an empty list.
    QTest::newRow("the check refuses") << QByteArray() << fires << false << false << 1 << false;
    // Here the last stroke comes too late at 800 and the pointer then stays put, so the check is
    // not reached on any tick.
    QTest::newRow("no detection asks nothing")
        << QByteArray() << "0:80,10 100:0,10 200:80,10 800:0,10 820:0,10 840:0,10" << false << false << 0
        << false;
}

void ShakePollTest::rules()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, samples);
    QFETCH(bool, held);
    QFETCH(bool, allowed);
    QFETCH(int, asked);
    QFETCH(bool, fires);
    start(settings);
    int asks = 0;
    // Set after start(), so the settling tick runs without them. Both lambdas refer to locals
    // while the handler lives on until cleanup(), so nothing may tick it after this function
    // returns.
    handler->poll.hooks.buttonHeld = [&held] { return held; };
    handler->poll.hooks.mayStart = [&asks, allowed] {
        ++asks;
        return allowed;
    };
    for (const QString &sample : samples.split(' ')) {
        const QStringList xy = sample.section(':', 1).split(',');
        tick(sample.section(':', 0, 0).toLongLong(), QPoint(xy[0].toInt(), xy[1].toInt()));
    }
    QCOMPARE(asks, asked);
    QCOMPARE(detections(), fires ? QStringList{detected(3, 0, 10)} : QStringList());
    QCOMPARE(overlay->animating(), fires);
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below the definition.
QTEST_MAIN(ShakePollTest)
#include "tst_shakepoll.moc"
