#include "input/ShakePollThread.h"
#include "trigger/Entry.h"
#include "tests/support/XSupport.h"
#include "x11/ScreenScale.h"

#include <QCursor>
#include <QtTest>

#include <memory>

// The shake poll on its own thread, on the real X server: pointer moves by
// XTest motion, detections through a stand-in for the overlay's entry,
// which hands them to the GUI thread and converts them as the entry does.
// What the poll decides is proven in tst_shakeschedule; this is the thread
// around it: waking from a rest, settings from the GUI thread, positions in
// Qt's logical coordinates (the scaled variant), a clean stop.

namespace {

class OverlayStandIn : public QObject, public trigger::Entry {
    Q_OBJECT

public:
    OverlayStandIn() { connect(this, &OverlayStandIn::requested, this, &OverlayStandIn::startAt); }
    void start(const trigger::Pointer &pointer) override { emit requested(pointer.native, pointer.group); }

    QList<QPoint> starts;

signals:
    void requested(QPoint native, int group);

private:
    void startAt(QPoint native, int group) { starts << nativeToLogical(native, currentScreens(group)); }
};

settings::Shake settingsWith(bool enabled, int alternations = 3)
{
    settings::Shake settings;
    settings.enableShake = enabled;
    settings.shakeAlternations = alternations;
    return settings;
}

} // namespace

class ShakeThreadTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void detections_data();
    void detections();
    void settingsReachTheThread();

private:
    // The moves of a shake are 40 ms apart; two ticks see each of them.
    bool detectsNothing();

    xsupport::XConnection x;
    OverlayStandIn overlay;
    std::unique_ptr<ShakePollThread> runner;
};

void ShakeThreadTest::init()
{
    QVERIFY(x.ok());
    overlay.starts.clear();
    runner = ShakePollThread::start(&overlay);
    QVERIFY(runner);
}

void ShakeThreadTest::cleanup()
{
    runner.reset();
}

bool ShakeThreadTest::detectsNothing()
{
    QTest::qWait(300);
    return overlay.starts.isEmpty();
}

void ShakeThreadTest::detections_data()
{
    // X pixels; the scaled variant halves them for Qt.
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("detections");
    QTest::newRow("left-right shake") << true << QPoint(600, 500) << 1;
    QTest::newRow("up-down shake") << true << QPoint(400, 200) << 0;
    QTest::newRow("disabled") << false << QPoint(600, 500) << 0;
}

void ShakeThreadTest::detections()
{
    QFETCH(bool, enabled);
    QFETCH(QPoint, to);
    QFETCH(int, detections);
    const QPoint from(400, 500);
    x.movePointer(from.x(), from.y());
    const QPoint expected = QCursor::pos();
    runner->setSettings(settingsWith(enabled));
    QTest::qWait(100); // still: the poll rests, and the first move wakes it
    // The fourth stroke, back at `from`, makes the third alternation.
    x.shake(from, to, 7);
    if (detections == 0) {
        QVERIFY(detectsNothing());
        return;
    }
    QTRY_COMPARE(overlay.starts.size(), detections);
    QTest::qWait(300); // the moves after the detection are too few for another
    QCOMPARE(overlay.starts.size(), detections);
    QCOMPARE(overlay.starts.first(), expected);
}

void ShakeThreadTest::settingsReachTheThread()
{
    const QPoint from(400, 500), to(600, 500);
    x.movePointer(from.x(), from.y());
    runner->setSettings(settingsWith(true));
    runner->setSettings(settingsWith(false));
    x.shake(from, to, 7);
    QVERIFY(detectsNothing());
    // On again with every stroke a shake: the moves made while off are none.
    runner->setSettings(settingsWith(true, 0));
    QTest::qWait(100);
    QVERIFY(overlay.starts.isEmpty());
    x.shake(to, from, 2); // the pointer is at `to`
    QTRY_COMPARE(overlay.starts.size(), 2);
}

QTEST_MAIN(ShakeThreadTest)
#include "tst_shakethread.moc"
