#include "tests/e2e/Openbox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <QDeadlineTimer>

#include <memory>

using testsupport::RingcastProcess;

// The rules in front of the shake, on the real binary under Openbox: two
// xterms of different classes, a full-screen one, windows that bypass the
// window manager, a screen locker's stand-in, a held button.

namespace {

enum Situation {
    TermFocused,    // the first xterm has the focus
    OtherXterm,     // the second one has it
    FullScreenXterm,
    CoveringWindow, // an override-redirect window over the whole screen has it
    Locker,         // the same, holding the keyboard and the pointer
    ButtonHeld,     // the first xterm, button 1 held through the shake
};

const QRect kScreen(0, 0, 1280, 1024);
const QPoint kLeft(200, 250), kRight(420, 250);
const char kFullScreen[] = "Mouse shake ignored: the focused window is full screen";
const char kGrab[] = "Mouse shake ignored: another program holds the keyboard grab";
const char kStarted[] = "Animation started at position:";

} // namespace

Q_DECLARE_METATYPE(Situation)

class ShakeRulesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void situations_data();
    void situations();
    void leavingFullScreenPlaysAgain();
    void doubleTapKeepsTheQuietRules_data();
    void doubleTapKeepsTheQuietRules();
    void viewerHeldBackByDefault();
    void viewerHoldsBackTheDoubleTapByDefault();

private:
    void start(const QByteArray &settings);
    bool doubleTapPlays();
    bool doubleTapPlaysNothing(const QString &line);
    void enter(Situation situation);
    bool playsNothing(const QString &line);
    bool plays();

    testsupport::TempConfig config;
    xsupport::XConnection x;
    std::unique_ptr<Openbox> openbox;
    std::unique_ptr<Xterm> term;
    std::unique_ptr<Xterm> other;
    std::unique_ptr<RingcastProcess> process;
    QList<unsigned long> windows;
};

void ShakeRulesTest::initTestCase()
{
    QVERIFY(x.ok());
    openbox = std::make_unique<Openbox>(x);
    QVERIFY(openbox->ok());
    other = std::make_unique<Xterm>(x, "otherterm", "OtherTerm");
    term = std::make_unique<Xterm>(x, "shaketerm", "ShakeTerm");
    QVERIFY(other->window() != 0);
    QVERIFY(term->window() != 0);
}

void ShakeRulesTest::cleanupTestCase()
{
    term.reset();
    other.reset();
    openbox.reset();
}

void ShakeRulesTest::init()
{
    x.setFocus(term->window());
    QVERIFY(x.waitForFocus(term->window()));
}

void ShakeRulesTest::cleanup()
{
    process.reset();
    config.remove();
    x.button(1, false);
    x.ungrab();
    for (unsigned long window : windows)
        x.destroyWindow(window);
    windows.clear();
    x.requestFullScreen(term->window(), false);
    QVERIFY(x.waitForFullScreen(term->window(), false));
}

void ShakeRulesTest::start(const QByteArray &settings)
{
    config.write("[General]\n" + settings + "\n");
    x.movePointer(kLeft.x(), kLeft.y()); // the instance's first sample
    process = std::make_unique<RingcastProcess>(QStringList());
    QVERIFY(process->waitForLine("Ringcast started"));
}

void ShakeRulesTest::enter(Situation situation)
{
    switch (situation) {
    case TermFocused:
    case ButtonHeld:
        break;
    case OtherXterm:
        x.setFocus(other->window());
        QVERIFY(x.waitForFocus(other->window()));
        break;
    case FullScreenXterm:
        x.requestFullScreen(term->window(), true);
        QVERIFY(x.waitForFullScreen(term->window(), true));
        break;
    case CoveringWindow:
    case Locker: {
        const unsigned long window = x.createWindow(kScreen, true);
        windows << window;
        x.setFocus(window);
        QVERIFY(x.waitForFocus(window));
        if (situation == Locker) {
            QVERIFY(x.grabKeyboard(window));
            QVERIFY(x.grabPointer(window));
        }
        break;
    }
    }
}

// The detector's line or the rule's, then nothing on the screen.
bool ShakeRulesTest::playsNothing(const QString &line)
{
    if (!line.isEmpty() && !process->waitForLine(line))
        return false;
    QTest::qWait(testsupport::scaledTimeout(line.isEmpty() ? 1000 : 300));
    return process->countLines(kStarted) == 0 && process->countLines("Mouse shake detected") == 0
           && !x.findOverlay();
}

bool ShakeRulesTest::plays()
{
    return process->waitForLine(QStringLiteral("Mouse shake detected (alternations= 3 )"))
           && process->waitForLine(kStarted) && process->countLines("Mouse shake ignored") == 0;
}

void ShakeRulesTest::situations_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("line"); // the rule's line when nothing plays
    const QByteArray excluded = "shakeExcludedPrograms=mpv, ShakeTerm";
    const QString excludedLine = "Mouse shake ignored: the focused window's program is excluded: ";

    QTest::newRow("an xterm, the defaults") << QByteArray() << TermFocused << true << "";
    QTest::newRow("a full-screen xterm") << QByteArray() << FullScreenXterm << false << kFullScreen;
    QTest::newRow("a full-screen xterm, rule off")
        << QByteArray("ignoreShakeInFullScreen=false") << FullScreenXterm << true << "";
    QTest::newRow("override-redirect over the screen") << QByteArray() << CoveringWindow << false << kFullScreen;
    QTest::newRow("override-redirect over the screen, rule off")
        << QByteArray("ignoreShakeInFullScreen=false") << CoveringWindow << true << "";
    // Its own rule, whatever the full-screen one says.
    QTest::newRow("a screen locker's grabs") << QByteArray("ignoreShakeInFullScreen=false") << Locker << false
                                             << kGrab;
    QTest::newRow("an excluded class") << excluded << TermFocused << false << excludedLine + "ShakeTerm";
    QTest::newRow("an excluded instance, another case")
        << QByteArray("shakeExcludedPrograms=SHAKETERM") << TermFocused << false << excludedLine + "SHAKETERM";
    QTest::newRow("another class") << excluded << OtherXterm << true << "";
    QTest::newRow("an empty list") << QByteArray("shakeExcludedPrograms=") << TermFocused << true << "";
    QTest::newRow("a button held") << QByteArray() << ButtonHeld << false << "";
    QTest::newRow("a button held, rule off")
        << QByteArray("ignoreShakeWhileDragging=false") << ButtonHeld << true << "";
}

void ShakeRulesTest::situations()
{
    QFETCH(QByteArray, settings);
    QFETCH(Situation, situation);
    QFETCH(bool, playing);
    QFETCH(QString, line);

    enter(situation);
    start(settings);
    if (situation == ButtonHeld)
        x.button(1, true);
    x.shake(kLeft, kRight, 7);
    if (playing)
        QVERIFY(plays());
    else
        QVERIFY(playsNothing(line));
    QCOMPARE(process->raw().state(), QProcess::Running);
}

// One instance: nothing over the full-screen xterm, yet the hotkey plays
// there, and the same xterm out of full screen plays a shake.
void ShakeRulesTest::leavingFullScreenPlaysAgain()
{
    enter(FullScreenXterm);
    start({});
    x.shake(kLeft, kRight, 7);
    QVERIFY(playsNothing(kFullScreen));
    x.tap({"Control_L", "Alt_L", "m"});
    QVERIFY(process->waitForLine(kStarted));
    QVERIFY(process->waitForLine("Animation finished"));
    x.requestFullScreen(term->window(), false);
    QVERIFY(x.waitForFullScreen(term->window(), false));
    const int before = process->lines().size();
    x.shake(kLeft, kRight, 7);
    QVERIFY(process->waitForLine(kStarted, 5000, before));
    QCOMPARE(process->countLines("Mouse shake ignored"), 1);
}

// Taps until one plays: the listener selects the raw keys a moment after
// the start.
bool ShakeRulesTest::doubleTapPlays()
{
    const int from = process->lines().size();
    QDeadlineTimer deadline(testsupport::scaledTimeout(10000));
    do {
        x.tap({"Control_L"});
        x.tap({"Control_L"});
        if (process->waitForLine(kStarted, 500, from))
            return process->waitForLine("Animation finished", 5000, from);
    } while (!deadline.hasExpired());
    return false;
}

bool ShakeRulesTest::doubleTapPlaysNothing(const QString &line)
{
    const int from = process->lines().size();
    x.tap({"Control_L"});
    x.tap({"Control_L"});
    if (!process->waitForLine(line, 5000, from))
        return false;
    QTest::qWait(testsupport::scaledTimeout(300));
    return process->lines().mid(from).filter(kStarted).isEmpty() && !x.findOverlay();
}

// Double-tap Ctrl is passive too: the rules of the shake hold it back,
// while the hotkey, an explicit request, still plays.
void ShakeRulesTest::doubleTapKeepsTheQuietRules_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<QString>("line");
    QTest::newRow("a full-screen xterm") << QByteArray() << FullScreenXterm
                                         << "Double-tap Ctrl ignored: the focused window is full screen";
    QTest::newRow("an excluded class") << QByteArray("shakeExcludedPrograms=ShakeTerm") << TermFocused
                                       << "Double-tap Ctrl ignored: the focused window's program is excluded: ShakeTerm";
}

void ShakeRulesTest::doubleTapKeepsTheQuietRules()
{
    QFETCH(QByteArray, settings);
    QFETCH(Situation, situation);
    QFETCH(QString, line);
    // First over the other xterm, where it plays.
    x.setFocus(other->window());
    QVERIFY(x.waitForFocus(other->window()));
    start("enableDoubleCtrl=true\n" + settings);
    QVERIFY(doubleTapPlays());

    x.setFocus(term->window());
    QVERIFY(x.waitForFocus(term->window()));
    enter(situation);
    QTest::qWait(500); // a new double tap, not the third tap of the last
    QVERIFY(doubleTapPlaysNothing(line));
    const int from = process->lines().size();
    x.tap({"Control_L", "Alt_L", "m"});
    QVERIFY(process->waitForLine(kStarted, 5000, from));
    QVERIFY(process->waitForLine("Animation finished", 5000, from));

    if (situation == FullScreenXterm) {
        // The same xterm out of full screen.
        x.requestFullScreen(term->window(), false);
        QVERIFY(x.waitForFullScreen(term->window(), false));
        QTest::qWait(500);
        QVERIFY(doubleTapPlays());
    }
    QCOMPARE(process->raw().state(), QProcess::Running);
}

// With no settings at all, a remote-desktop viewer's window (an xterm that
// calls itself xfreerdp) gets no shake: the movements are for the machine
// on the other side.
void ShakeRulesTest::viewerHeldBackByDefault()
{
    Xterm viewer(x, "xfreerdp", "xfreerdp");
    QVERIFY(viewer.window() != 0);
    x.setFocus(viewer.window());
    QVERIFY(x.waitForFocus(viewer.window()));
    start({});
    x.shake(kLeft, kRight, 7);
    QVERIFY(playsNothing("Mouse shake ignored: the focused window's program is excluded: xfreerdp"));
    // The same shake over another program plays.
    x.setFocus(term->window());
    QVERIFY(x.waitForFocus(term->window()));
    x.shake(kLeft, kRight, 7);
    QVERIFY(process->waitForLine(kStarted));
}

// The default list of excluded programs holds the double tap back too.
void ShakeRulesTest::viewerHoldsBackTheDoubleTapByDefault()
{
    Xterm viewer(x, "xfreerdp", "xfreerdp");
    QVERIFY(viewer.window() != 0);
    x.setFocus(term->window()); // the viewer took the focus when it came
    QVERIFY(x.waitForFocus(term->window()));
    start("enableDoubleCtrl=true");
    QVERIFY(doubleTapPlays());
    x.setFocus(viewer.window());
    QVERIFY(x.waitForFocus(viewer.window()));
    QTest::qWait(500);
    QVERIFY(doubleTapPlaysNothing("Double-tap Ctrl ignored: the focused window's program is excluded: xfreerdp"));
}

QTEST_GUILESS_MAIN(ShakeRulesTest)
#include "tst_shakerules_e2e.moc"
