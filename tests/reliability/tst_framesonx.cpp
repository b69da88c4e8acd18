#include "Memory.h"
#include "Ringcast.h"
#include "TestSupport.h"

#include <QLoggingCategory>
#include <QtTest>

namespace {
constexpr int kWarmUp = 20;
constexpr int kAnimations = 200;

// Plays `count` animations on the X display, each frame painted on screen
// (without a compositing manager every frame also sets the window's shape).
void play(Ringcast &overlay, int count)
{
    for (int i = 0; i < count; ++i) {
        overlay.startAnimation(QPoint(100 + i % 700, 100 + i % 500));
        // Frames reach the screen once the server has mapped the window.
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        for (int tick = 0; overlay.animating(); ++tick) {
            QVERIFY(tick <= 1500);
            overlay.updateAnimation();
            overlay.repaint();
        }
        QCoreApplication::processEvents();
    }
}
} // namespace

// The overlay's own X requests, frame after frame on a real server: memory
// must stay flat, as it does on the offscreen platform.
class FramesOnXTest : public QObject {
    Q_OBJECT

private slots:
    void animationsHoldTheirMemory();

private:
    testsupport::TempConfig config;
};

void FramesOnXTest::animationsHoldTheirMemory()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    Ringcast overlay;
    play(overlay, kWarmUp);
    const qint64 before = residentKiB();
    play(overlay, kAnimations);
    const qint64 after = residentKiB();
    qInfo("%d animations: VmRSS %lld KiB before, %lld KiB after", kAnimations, before, after);
    QVERIFY(before > 0);
    QVERIFY2(after - before <= kFlatKiB, qPrintable(QString::number(after - before) + " KiB more"));
}

QTEST_MAIN(FramesOnXTest)
#include "tst_framesonx.moc"
