#include "tests/input/PollDriver.h"
#include "settings/SettingsSnapshot.h"
#include "overlay/Ringcast.h"
#include "tests/reliability/Memory.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtTest>

#include <malloc.h>

namespace {
constexpr int kWarmUp = 200;
constexpr int kAnimations = 5000;

// Plays `count` animations back to back, each ticked to its end and painted
// every few ticks, as the timer and the window system would.
void play(Ringcast &overlay, int count)
{
    QImage canvas(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < count; ++i) {
        overlay.startAnimation(QPoint(100 + i % 700, 100 + i % 500));
        for (int tick = 0; overlay.animating(); ++tick) {
            QVERIFY(tick <= 1500);
            overlay.updateAnimation();
            if (tick % 4 == 0)
                overlay.render(&canvas);
        }
        // What the event loop would deliver meanwhile: the window system's
        // show, hide and move notices queue up until then.
        QCoreApplication::processEvents();
    }
}
} // namespace

// Days of use compressed: thousands of animations of each kind, and hours of
// shaking, in process on the offscreen platform; memory must stay flat.
class LongRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void animationsOfEachKind_data();
    void animationsOfEachKind();
    void halfAnHourOfShakingUnderLargestThresholds();

private:
    testsupport::TempConfig config;
};

void LongRunTest::initTestCase()
{
    // Keeps the summary readable; the debug stream is not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
}

void LongRunTest::animationsOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("rings") << int(animation::Rings);
    QTest::newRow("burst") << int(animation::Burst);
    QTest::newRow("fountain") << int(animation::Fountain);
}

void LongRunTest::animationsOfEachKind()
{
    QFETCH(int, kind);
    config.write("[General]\ncolorMode=2\n");
    Ringcast overlay;
    overlay.setLook(settings::read(settings::Store()).look);
    overlay.setClock([] { return qint64(1000000); });
    QRandomGenerator random(1);
    overlay.setRandomGenerator(&random);
    overlay.forceEffect(animation::EffectKind(kind));
    play(overlay, kWarmUp);
    QCOMPARE(overlay.effect(), kind);
    // Freed memory that the allocator keeps (a larger window's buffer after
    // a smaller one's) is no leak: given back before each reading.
    malloc_trim(0);
    const qint64 before = residentKiB();
    play(overlay, kAnimations);
    malloc_trim(0);
    const qint64 after = residentKiB();
    qInfo("%d animations: VmRSS %lld KiB before, %lld KiB after", kAnimations, before, after);
    QVERIFY(before > 0);
    QVERIFY2(after - before <= kFlatKiB, qPrintable(QString::number(after - before) + " KiB more"));
}

// A shake that never reaches its count, polled every 20 ms for half an hour of
// pointer movement, under the largest window and count a file can hold.
void LongRunTest::halfAnHourOfShakingUnderLargestThresholds()
{
    config.write("[General]\nshakeDistance=1\nshakeWindowMs=2147483647\n"
                 "shakeAlternations=2147483647\n");
    Ringcast overlay;
    qint64 now = 1000000;
    int x = 0;
    PollDriver poll(&overlay, [&x] { return QPoint(x, 300); }, [&now] { return now; });
    const auto shake = [&](int polls) {
        for (int i = 0; i < polls; ++i) {
            now += 20;
            x = i % 2 ? 0 : 400;
            poll.tick();
        }
    };
    shake(1000);
    const qint64 before = residentKiB();
    shake(100000);
    const qint64 after = residentKiB();
    qInfo("half an hour of shaking: VmRSS %lld KiB before, %lld KiB after", before, after);
    QVERIFY(!overlay.animating());
    QVERIFY2(after - before <= kFlatKiB, qPrintable(QString::number(after - before) + " KiB more"));
}

QTEST_MAIN(LongRunTest)
#include "tst_longrun.moc"
