#include "input/QuietEntry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <atomic>
#include <thread>

// The quiet rules in front of the overlay's entry, on a real X server with no
// window manager: the test's own connection plays the other programs (a
// full-screen window, an excluded one, a lock screen's grab); the starts the
// rules let through reach a recording entry.

namespace {

const QRect kScreen(0, 0, 1280, 1024);
const char kGrab[] = "Double-tap Ctrl ignored: another program holds the keyboard grab";

class Recorder : public trigger::Entry {
public:
    void start(const trigger::Pointer &pointer) override
    {
        onGuiThread = QThread::currentThread() == qApp->thread();
        starts.append(pointer.native);
    }
    QList<QPoint> starts;
    bool onGuiThread = false;
};

enum Scene { Plain, FullScreen, Excluded };

} // namespace

Q_DECLARE_METATYPE(Scene)

class QuietEntryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void passiveRules_data();
    void passiveRules();
    void lockScreen();
    void patientWhileAGrabEnds();
    void patienceRunsOut();
    void fromAnotherThread();

private:
    bool decidedWithin(int ms);

    xsupport::XConnection x;
    Recorder next;
    std::unique_ptr<QuietEntry> entry;
    std::unique_ptr<QSignalSpy> decided;
    QList<unsigned long> windows;
};

void QuietEntryTest::init()
{
    QVERIFY(x.ok());
    next.starts.clear();
    entry = std::make_unique<QuietEntry>(&next, QStringLiteral("Double-tap Ctrl"));
    decided = std::make_unique<QSignalSpy>(entry.get(), &QuietEntry::decided);
    const unsigned long window = x.createWindow(QRect(100, 100, 300, 200));
    windows << window;
    x.setClass(window, "term", "TestProgram");
    x.setFocus(window);
}

void QuietEntryTest::cleanup()
{
    decided.reset();
    entry.reset();
    x.ungrab();
    for (unsigned long window : windows)
        x.destroyWindow(window);
    windows.clear();
    x.setFocus(1);
}

bool QuietEntryTest::decidedWithin(int ms)
{
    return !decided->isEmpty() || decided->wait(testsupport::scaledTimeout(ms));
}

void QuietEntryTest::passiveRules_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QByteArray>("settings"); // the shake's rules as a test writes them
    QTest::addColumn<QString>("line");        // empty: handed on
    QTest::newRow("a plain window") << Plain << QByteArray() << "";
    QTest::newRow("full screen") << FullScreen << QByteArray()
                                 << "Double-tap Ctrl ignored: the focused window is full screen";
    QTest::newRow("full screen, rule off") << FullScreen << QByteArray("off") << "";
    QTest::newRow("an excluded program")
        << Excluded << QByteArray() << "Double-tap Ctrl ignored: the focused window's program is excluded: TestProgram";
}

void QuietEntryTest::passiveRules()
{
    QFETCH(Scene, scene);
    QFETCH(QByteArray, settings);
    QFETCH(QString, line);
    settings::Shake shake;
    shake.ignoreShakeInFullScreen = settings != "off";
    if (scene == Excluded)
        shake.shakeExcludedPrograms = QStringList{"mpv", "TestProgram"};
    entry->setShakeRules(shake);
    if (scene == FullScreen)
        x.setFullScreenState(windows.first());

    testsupport::LogCapture log;
    entry->start({QPoint(640, 512), 0});
    QVERIFY(decidedWithin(1000));
    QCOMPARE(decided->first().first().toBool(), line.isEmpty());
    QCOMPARE(next.starts, line.isEmpty() ? QList<QPoint>{QPoint(640, 512)} : QList<QPoint>());
    QCOMPARE(log.lines(), line.isEmpty() ? QStringList() : QStringList{line});
}

// A screen locker's stand-in: nothing while it holds the keyboard, whatever
// the other rules say; a start once it has gone is handed on.
void QuietEntryTest::lockScreen()
{
    entry->setShakeRules(settings::Shake());
    const unsigned long locker = x.createWindow(kScreen, true);
    windows << locker;
    QVERIFY(x.grabKeyboard(locker));
    QVERIFY(x.grabPointer(locker));
    testsupport::LogCapture log;
    entry->start({QPoint(10, 10), 0});
    QVERIFY(decidedWithin(1000));
    QCOMPARE(next.starts, QList<QPoint>());
    QCOMPARE(log.lines(), QStringList{kGrab});
    x.ungrab();
    x.destroyWindow(locker);
    windows.removeAll(locker);
    x.setFocus(windows.first());
    entry->start({QPoint(20, 20), 0});
    QTRY_COMPARE(decided->size(), 2);
    QCOMPARE(next.starts, QList<QPoint>{QPoint(20, 20)});
}

// A window manager's grab for the key bound to a command ends when the key
// comes up: a patient entry plays then, and says nothing.
void QuietEntryTest::patientWhileAGrabEnds()
{
    entry->setGrabPatience(testsupport::scaledTimeout(2000));
    QVERIFY(x.grabKeyboard(windows.first()));
    testsupport::LogCapture log;
    entry->start({QPoint(30, 30), 0});
    QVERIFY(entry->waitingForGrab());
    QTest::qWait(200);
    QCOMPARE(next.starts, QList<QPoint>());
    x.ungrab();
    QVERIFY(decidedWithin(2000));
    QCOMPARE(decided->first().first().toBool(), true);
    QCOMPARE(next.starts, QList<QPoint>{QPoint(30, 30)});
    QCOMPARE(log.lines(), QStringList());
}

void QuietEntryTest::patienceRunsOut()
{
    entry->setGrabPatience(300);
    QVERIFY(x.grabKeyboard(windows.first()));
    testsupport::LogCapture log;
    QElapsedTimer timer;
    timer.start();
    entry->start({QPoint(40, 40), 0});
    QVERIFY(decidedWithin(5000));
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(decided->first().first().toBool(), false);
    QCOMPARE(next.starts, QList<QPoint>());
    QCOMPARE(log.lines(), QStringList{kGrab});
}

// The listener's thread calls in; the check and the start are the GUI
// thread's.
void QuietEntryTest::fromAnotherThread()
{
    std::thread caller([this] { entry->start({QPoint(50, 50), 0}); });
    caller.join();
    QVERIFY(decidedWithin(1000));
    QCOMPARE(next.starts, QList<QPoint>{QPoint(50, 50)});
    QVERIFY(next.onGuiThread);
}

QTEST_MAIN(QuietEntryTest)
#include "tst_quietentry.moc"
