#include "overlay/Ringcast.h"
#include "tests/reliability/Memory.h"
#include "tests/support/TestSupport.h"
#include "x11overlay/X11Presenter.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <malloc.h>

namespace {
constexpr int kWarmUp = 50;
constexpr int kAnimations = 1000;
// Xlib on Qt's connection kept 24 bytes for every request it sent until its
// every-65 536-requests sync let it drop them: a heap that climbed by some
// 15 KiB an animation for a hundred animations before falling back. The peak
// tells that apart from a flat heap, which the end alone may not.
constexpr size_t kHeapSlackBytes = 256 * 1024;

size_t heapInUse()
{
    return mallinfo2().uordblks;
}
} // namespace

// The overlay on an X server without a compositing manager, so that every
// frame goes out shaped: a thousand animations must leave memory flat,
// whatever the X libraries keep per request.
class ShapedRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void thousandShapedAnimations();

private:
    testsupport::TempConfig config;
};

void ShapedRunTest::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void ShapedRunTest::thousandShapedAnimations()
{
    // Rings: a new shape in every frame.
    const int kind = animation::Rings;
    Ringcast overlay(X11Presenter::factory([] { return false; }));
    overlay.setClock([] { return qint64(1000000); });
    QRandomGenerator random(1);
    overlay.setRandomGenerator(&random);
    overlay.forceEffect(animation::EffectKind(kind));
    QTimer *timer = overlay.tickTimer();
    // Every tick at once, as the timer would play them; the window system's
    // notices are delivered between animations.
    size_t peak = 0;
    const auto play = [&](int count) {
        for (int i = 0; i < count; ++i) {
            overlay.startAnimation(QPoint(200 + i % 300, 200 + i % 200));
            timer->stop();
            for (int tick = 0; overlay.animating() && tick <= 1500; ++tick)
                overlay.updateAnimation();
            QCoreApplication::processEvents();
            peak = std::max(peak, heapInUse());
        }
    };
    play(kWarmUp);
    QCOMPARE(overlay.effect(), kind);
    QVERIFY(!overlay.translucent());
    const qint64 before = residentKiB();
    const size_t heapBefore = heapInUse();
    peak = heapBefore;
    play(kAnimations);
    const qint64 after = residentKiB();
    qInfo("%d shaped animations: VmRSS %lld KiB before, %lld KiB after; heap %zu bytes before, %zu at most",
          kAnimations, before, after, heapBefore, peak);
    QVERIFY(before > 0);
    QVERIFY2(after - before <= kFlatKiB, qPrintable(QString::number(after - before) + " KiB more"));
    QVERIFY2(peak - heapBefore <= kHeapSlackBytes, qPrintable(QString::number(peak - heapBefore) + " bytes more"));
}

QTEST_MAIN(ShapedRunTest)
#include "tst_shapedrun.moc"
