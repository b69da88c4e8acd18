#include "Startup.h"
#include "TestSupport.h"
#include "XSupport.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <memory>

// The normal start-up run in this process, its event loop quit from inside
// while hotkey presses still arrive: the listener must be stopped and joined
// before the overlay it posts to goes (the sanitizer builds watch for use
// after free and leaks), and must let go of its grab.
class HotkeyTeardownTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void quitWhilePressesArrive();

private:
    testsupport::TempConfig config;
};

namespace {

const QPoint kPointer(123, 45);
const QString kStarted = "Animation started at position: QPoint(123,45)";
testsupport::LogCapture *capture = nullptr;

bool effectStarted()
{
    const QStringList lines = capture->lines();
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) { return line.startsWith(kStarted); });
}

// Presses the hotkey until the effect has started, then a burst of presses,
// and quits with their requests still on the way.
void driveAndQuit()
{
    auto x = std::make_shared<xsupport::XConnection>();
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [x] {
        const bool started = effectStarted();
        for (int i = started ? 20 : 1; i > 0; --i)
            x->tap({"Control_L", "Alt_L", "m"});
        if (started)
            QCoreApplication::quit();
    });
    x->movePointer(kPointer.x(), kPointer.y());
    timer->start(50);
}

} // namespace

void HotkeyTeardownTest::initTestCase()
{
    // Runs in every QApplication constructor, before its event loop.
    qAddPreRoutine([] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), driveAndQuit, Qt::QueuedConnection);
    });
}

void HotkeyTeardownTest::quitWhilePressesArrive()
{
    testsupport::LogCapture log;
    capture = &log;
    // Twice: the second run grabs again only if the first let go.
    for (int run = 0; run < 2; ++run) {
        log.clear();
        int argc = 1;
        char name[] = "ringcast";
        char *argv[] = {name, nullptr};
        QCOMPARE(runRingcast(argc, argv), 0);
        QCOMPARE(log.count("Ringcast started"), 1);
        QVERIFY(effectStarted());
        const QStringList lines = log.lines();
        QVERIFY2(!lines.join('\n').contains("in use by another program"), qPrintable(lines.join('\n')));
    }
    capture = nullptr;
}

QTEST_APPLESS_MAIN(HotkeyTeardownTest)
#include "tst_hotkeyteardown.moc"
