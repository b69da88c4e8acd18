#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <memory>

using testsupport::RingcastProcess;
using xsupport::XConnection;

// The double tap's window in the real binary: the desktop's double-click
// interval (Qt's 400 ms under a bare Xvfb) unless doubleCtrlWindowMs says
// otherwise. The taps' times are the X server's, so the gaps are real time.
class DoubleTapWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void window_data();
    void window();

private:
    testsupport::TempConfig config;
    XConnection x;
};

namespace {

const QString kStarted = "Animation started at position:";

} // namespace

void DoubleTapWindowTest::initTestCase()
{
    QVERIFY(x.ok());
}

void DoubleTapWindowTest::cleanup()
{
    config.remove();
    x.key("Control_L", false);
}

void DoubleTapWindowTest::window_data()
{
    QTest::addColumn<QByteArray>("stored"); // empty: no key
    QTest::addColumn<int>("gapMs");         // between the two taps
    QTest::addColumn<bool>("plays");
    QTest::newRow("the desktop's 400 ms, a slow pair") << QByteArray() << 550 << false;
    QTest::newRow("1000 ms, a pair as slow") << QByteArray("1000") << 500 << true;
    QTest::newRow("100 ms, a pair 300 ms apart") << QByteArray("100") << 300 << false;
    QTest::newRow("out of range, read as 1000") << QByteArray("5000") << 500 << true;
}

void DoubleTapWindowTest::window()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, gapMs);
    QFETCH(bool, plays);
    QByteArray file = "[General]\nenableDoubleCtrl=true\n";
    if (!stored.isEmpty())
        file += "doubleCtrlWindowMs=" + stored + "\n";
    config.write(file);
    RingcastProcess ringcast;
    QVERIFY(ringcast.waitForLine("Ringcast started"));
    x.movePointer(400, 300);
    // A quick pair plays in every window: once it has, the keys are watched.
    QDeadlineTimer ready(testsupport::scaledTimeout(10000));
    bool watching = false;
    while (!watching && !ready.hasExpired()) {
        x.tap({"Control_L"});
        x.tap({"Control_L"});
        watching = ringcast.waitForLine(kStarted, 300);
    }
    QVERIFY(watching);
    QVERIFY(ringcast.waitForLine("Animation finished", testsupport::scaledTimeout(5000)));
    // Past any window the quick pairs could still complete.
    QTest::qWait(1100);

    const int from = ringcast.lines().size();
    x.tap({"Control_L"});
    QTest::qWait(gapMs);
    x.tap({"Control_L"});
    QCOMPARE(ringcast.waitForLine(kStarted, testsupport::scaledTimeout(plays ? 3000 : 800), from), plays);
}

QTEST_MAIN(DoubleTapWindowTest)
#include "tst_doubletapwindow.moc"
