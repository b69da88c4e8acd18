/*
 * Runs the real program under i3 and checks when a pointer shake plays the animation and when the
 * full-screen rule holds it back. One i3 and one xterm serve the whole run, while init() starts a
 * fresh process for each test once the xterm has the focus. A test sets up its situation, shakes
 * seven strokes between two points and judges by the process's log. The xterm is shared, so
 * cleanup() has to take it out of full screen before the next test.
 */
#include "tests/e2e/Openbox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <memory>

using testsupport::RingcastProcess;

// The full-screen rule under i3, whose frames bypass the window manager
// protocol as override-redirect windows: a lone tile's frame covers the
// screen, yet only i3's full screen, or a program's own screen-sized window,
// keeps the shake quiet.

namespace {

const QRect kScreen(0, 0, 1280, 1024);
const QPoint kLeft(200, 250), kRight(420, 250);
const char kFullScreen[] = "Mouse shake ignored: the focused window is full screen";
const char kStarted[] = "Animation started at position:";

} // namespace

class ShakeRulesI3Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void aLoneTilePlays();
    void fullScreenByI3KeepsQuiet();
    void aProgramsOwnScreenSizedWindowKeepsQuiet();

private:
    bool playsNothing();
    bool plays();

    testsupport::TempConfig config;
    xsupport::XConnection x;
    std::unique_ptr<I3> i3;
    std::unique_ptr<Xterm> term;
    std::unique_ptr<RingcastProcess> process;
    // Windows a test created, listed so that cleanup() destroys them even after a failed check.
    QList<unsigned long> windows;
};

void ShakeRulesI3Test::initTestCase()
{
    QVERIFY(x.ok());
    i3 = std::make_unique<I3>(x);
    QVERIFY(i3->ok());
    term = std::make_unique<Xterm>(x, "shaketerm", "ShakeTerm");
    QVERIFY(term->window() != 0);
}

void ShakeRulesI3Test::cleanupTestCase()
{
    term.reset();
    i3.reset();
}

void ShakeRulesI3Test::init()
{
    x.movePointer(kLeft.x(), kLeft.y()); // the instance's first sample, over the tile
    QVERIFY(x.waitForFocus(term->window()));
    process = std::make_unique<RingcastProcess>(QStringList());
    QVERIFY(process->waitForLine("Ringcast started"));
}

void ShakeRulesI3Test::cleanup()
{
    process.reset();
    for (unsigned long window : windows)
        x.destroyWindow(window);
    windows.clear();
    // i3's fullscreen command acts on the focused container, so the xterm needs the focus first.
    x.setFocus(term->window());
    if (x.waitForFullScreen(term->window(), true, 0))
        QVERIFY(i3->command("fullscreen disable"));
    QVERIFY(x.waitForFullScreen(term->window(), false));
}

bool ShakeRulesI3Test::playsNothing()
{
    // The rule's line proves that the shake was seen and turned down; a shake that never arrived
    // would otherwise pass too.
    if (!process->waitForLine(kFullScreen))
        return false;
    QTest::qWait(testsupport::scaledTimeout(300));
    return process->countLines(kStarted) == 0 && process->countLines("Mouse shake detected") == 0
           && !x.findOverlay();
}

bool ShakeRulesI3Test::plays()
{
    // The counts cover the process's whole log, which works because each test has its own process.
    return process->waitForLine(QStringLiteral("Mouse shake detected (alternations= 3 )"))
           && process->waitForLine(kStarted) && process->countLines("Mouse shake ignored") == 0;
}

void ShakeRulesI3Test::aLoneTilePlays()
{
    x.shake(kLeft, kRight, 7);
    QVERIFY(plays());
}

void ShakeRulesI3Test::fullScreenByI3KeepsQuiet()
{
    QVERIFY(i3->command("fullscreen enable"));
    QVERIFY(x.waitForFullScreen(term->window(), true));
    x.shake(kLeft, kRight, 7);
    QVERIFY(playsNothing());
}

// A game's kind: override-redirect, the size of the screen, with the focus.
void ShakeRulesI3Test::aProgramsOwnScreenSizedWindowKeepsQuiet()
{
    const unsigned long window = x.createWindow(kScreen, true);
    // Listed before the checks below, which can end the test early.
    windows << window;
    x.setFocus(window);
    QVERIFY(x.waitForFocus(window));
    x.shake(kLeft, kRight, 7);
    QVERIFY(playsNothing());
}

QTEST_GUILESS_MAIN(ShakeRulesI3Test)
#include "tst_shakerules_i3.moc"
