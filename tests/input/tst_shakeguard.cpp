/*
 * Checks when the state of the focused window, or a keyboard grab, holds a detected shake back.
 * The tests shape a window on their own X connection and then ask ShakeGuard, which works on a
 * second one. Full screen is decided first, then the excluded programs, and the grab last, because
 * looking for a grab disturbs the focus while the other two only read. excludedEntry() tests the
 * matching of names by itself, without a window.
 */
#include "input/ShakeGuard.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <xcb/xcb.h>

// The checks a detected shake passes, their order and their lines, on a real
// X server with no window manager: the test's own connection plays the
// programs (their windows, properties, focus and grabs), the guard asks on a
// connection of its own.

namespace {

// The X server's screen must have this size: the row without monitors falls back to the screen's
// own size and expects a window of these measures to cover it.
const QRect kScreen(0, 0, 1280, 1024);

enum Shape { Plain, FullScreenState, OverrideRedirect };

} // namespace

// QtTest keeps column values in a QVariant, which needs these types declared as metatypes.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(ShakeGuard::Verdict)

class ShakeGuardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void excludedEntry_data();
    void excludedEntry();
    void focusedWindow_data();
    void focusedWindow();
    void heldBackLeavesTheFocusAlone_data();
    void heldBackLeavesTheFocusAlone();
    void anotherClientsKeyboardGrab();

private:
    ShakeGuard::Verdict check(bool fullScreen, const QStringList &excluded,
                              const QVector<QRect> &monitors = {kScreen});

    xsupport::XConnection x;
    // Has to be a connection apart from `x`: X refuses a keyboard grab only when another client
    // holds one, so on a shared connection the guard would not notice the test's grab.
    xcb_connection_t *connection = nullptr;
    std::unique_ptr<ShakeGuard> guard;
    // Top-level windows for cleanup() to destroy. A child is not listed, as the server destroys it
    // along with its parent.
    QList<unsigned long> windows;
};

void ShakeGuardTest::initTestCase()
{
    QVERIFY(x.ok());
    int screen = 0;
    // xcb_connect() does not return null on failure, so the error is asked for separately. It also
    // stores the number of the display's default screen, and the loop below steps to that screen
    // for its root window.
    connection = xcb_connect(nullptr, &screen);
    QVERIFY(!xcb_connection_has_error(connection));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screen > 0; --screen)
        xcb_screen_next(&it);
    guard = std::make_unique<ShakeGuard>(connection, it.data->root);
}

void ShakeGuardTest::cleanupTestCase()
{
    // The guard uses the connection, so it has to go before the connection is closed.
    guard.reset();
    xcb_disconnect(connection);
}

void ShakeGuardTest::cleanup()
{
    // A failed check leaves its test early, perhaps with the grab still held, so it is given back
    // here for the next test's sake.
    x.ungrab();
    for (unsigned long window : windows)
        x.destroyWindow(window);
    windows.clear();
    x.setFocus(1); // PointerRoot, the server's own start
}

ShakeGuard::Verdict ShakeGuardTest::check(bool fullScreen, const QStringList &excluded,
                                          const QVector<QRect> &monitors)
{
    return guard->check({fullScreen, excluded}, monitors);
}

void ShakeGuardTest::excludedEntry_data()
{
    QTest::addColumn<QByteArray>("wmClass");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QString>("entry");
    // The length is passed because the text contains zero bytes: without it the array would end
    // after the first name. 12 is two names of 5 letters, each with its zero.
    const QByteArray xterm("xterm\0XTerm\0", 12);
    QTest::newRow("the instance") << xterm << QStringList{"mpv", "xterm"} << "xterm";
    QTest::newRow("the class") << xterm << QStringList{"XTerm"} << "XTerm";
    QTest::newRow("another letter case") << xterm << QStringList{"XTERM"} << "XTERM";
    // The result is the list's entry, not the window's name: blanks are trimmed, but the entry's
    // letter case is kept, as "XTERM" above shows.
    QTest::newRow("blanks around the entry") << xterm << QStringList{"  xterm "} << "xterm";
    QTest::newRow("a prefix is no match") << xterm << QStringList{"xter", "xterm2"} << "";
    // Both names are empty here, so an entry that is empty or blank would match if it were not
    // skipped.
    QTest::newRow("empty entries match nothing") << QByteArray("\0\0", 2) << QStringList{"", " "} << "";
    QTest::newRow("no WM_CLASS") << QByteArray() << QStringList{"xterm"} << "";
    QTest::newRow("only the instance, no end") << QByteArray("game") << QStringList{"Game"} << "Game";
    QTest::newRow("a third string is not a name") << QByteArray("a\0b\0c\0", 6) << QStringList{"c"} << "";
    // The window's bytes are Latin-1 and the entry is decoded from UTF-8. They match only if the
    // name is decoded as Latin-1 and the comparison ignores case beyond ASCII.
    QTest::newRow("Latin-1 names") << QByteArray("sp\xe9l\0Sp\xe9l\0", 10)
                                   << QStringList{QString::fromUtf8("SP\xc3\x89L")} << QString::fromUtf8("SP\xc3\x89L");
}

void ShakeGuardTest::excludedEntry()
{
    QFETCH(QByteArray, wmClass);
    QFETCH(QStringList, excluded);
    QFETCH(QString, entry);
    // The leading :: is needed, since the test method of the same name hides the free function.
    QCOMPARE(::excludedEntry(parseWmClass(wmClass), excluded), entry);
}

void ShakeGuardTest::focusedWindow_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("focusOnChild");
    QTest::addColumn<bool>("fullScreenRule");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QVector<QRect>>("monitors");
    QTest::addColumn<QString>("line"); // the debug line of allows(); empty: it fires

    const QRect small(100, 100, 300, 200);
    const QVector<QRect> one{kScreen};
    const QStringList none;
    const QString fullScreen = "Mouse shake ignored: the focused window is full screen";
    const QString excluded = "Mouse shake ignored: the focused window's program is excluded: %1";

    QTest::newRow("plain window, rules on") << Plain << small << false << true << QStringList{"mpv"} << one << "";
    QTest::newRow("plain window, rules off") << Plain << kScreen << false << false << none << one << "";
    QTest::newRow("excluded by its instance") << Plain << small << false << true << QStringList{"mpv", "Term"} << one
                                     << excluded.arg("Term");
    QTest::newRow("excluded by its class, another case") << Plain << small << false << false << QStringList{"TESTPROGRAM"}
                                                << one << excluded.arg("TESTPROGRAM");
    // The focus may sit on a child that has no class of its own, so the guard has to find the
    // program on the window above it.
    QTest::newRow("excluded, the focus on a child") << Plain << small << true << false << QStringList{"term"} << one
                                           << excluded.arg("term");
    QTest::newRow("full-screen state") << FullScreenState << small << false << true << none << one << fullScreen;
    QTest::newRow("full-screen state, rule off") << FullScreenState << small << false << false << none << one << "";
    QTest::newRow("full-screen state, the focus on a child") << FullScreenState << small << true << true << none << one
                                                    << fullScreen;
    QTest::newRow("full screen comes before the list") << FullScreenState << small << false << true << QStringList{"term"}
                                              << one << fullScreen;
    // A window manager leaves override-redirect windows alone, so these count by their size,
    // without the full-screen state: 1280x1024 covers the monitor, 1280x1023 does not.
    QTest::newRow("override-redirect covering the screen") << OverrideRedirect << kScreen << false << true << none << one
                                                  << fullScreen;
    QTest::newRow("override-redirect covering the screen, rule off") << OverrideRedirect << kScreen << false << false
                                                            << none << one << "";
    QTest::newRow("override-redirect one pixel short") << OverrideRedirect << QRect(0, 0, 1280, 1023) << false << true
                                              << none << one << "";
    // Covering one monitor is enough: the window takes only the right half of the screen, which is
    // exactly the second rectangle.
    QTest::newRow("override-redirect covering the second monitor")
        << OverrideRedirect << QRect(640, 0, 640, 1024) << false << true << none
        << QVector<QRect>{QRect(0, 0, 640, 1024), QRect(640, 0, 640, 1024)} << fullScreen;
    QTest::newRow("override-redirect, no monitors: the screen's size") << OverrideRedirect << kScreen << false << true
                                                              << none << QVector<QRect>{} << fullScreen;
    // Size alone does not make a managed window full screen; it would need the state as well.
    QTest::newRow("a managed window as large as the screen") << Plain << kScreen << false << true << none << one << "";
}

// One window in the shape asked for, of program "term" (class "TestProgram"),
// with the focus on it or on a child of it.
void ShakeGuardTest::focusedWindow()
{
    QFETCH(Shape, shape);
    QFETCH(QRect, geometry);
    QFETCH(bool, focusOnChild);
    QFETCH(bool, fullScreenRule);
    QFETCH(QStringList, excluded);
    QFETCH(QVector<QRect>, monitors);
    QFETCH(QString, line);

    const unsigned long window = x.createWindow(geometry, shape == OverrideRedirect);
    windows << window;
    x.setClass(window, "term", "TestProgram");
    if (shape == FullScreenState)
        x.setFullScreenState(window);
    const unsigned long child = focusOnChild ? x.createChild(window, QRect(10, 10, 50, 50)) : window;
    x.setFocus(child);

    testsupport::LogCapture log;
    QCOMPARE(guard->allows({fullScreenRule, excluded}, monitors), line.isEmpty());
    QCOMPARE(log.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    // The verdict is derived from the expected line, so a row gives its result once. Only the
    // full-screen line contains "full screen"; the excluded one does not.
    const ShakeGuard::Verdict expected = line.isEmpty()                    ? ShakeGuard::Verdict::Allowed
                                         : line.contains("full screen") ? ShakeGuard::Verdict::FullScreen
                                                                         : ShakeGuard::Verdict::Excluded;
    QCOMPARE(check(fullScreenRule, excluded, monitors), expected);
}

void ShakeGuardTest::heldBackLeavesTheFocusAlone_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<ShakeGuard::Verdict>("verdict");
    QTest::addColumn<bool>("touched"); // the grab probe's FocusOut, when it runs

    const QRect small(100, 100, 300, 200);
    QTest::newRow("an excluded program") << Plain << small << QStringList{"term"} << ShakeGuard::Verdict::Excluded << false;
    QTest::newRow("a full-screen state") << FullScreenState << small << QStringList() << ShakeGuard::Verdict::FullScreen
                                         << false;
    QTest::newRow("override-redirect over the screen")
        << OverrideRedirect << kScreen << QStringList() << ShakeGuard::Verdict::FullScreen << false;
    QTest::newRow("allowed: the probe ran") << Plain << small << QStringList{"mpv"} << ShakeGuard::Verdict::Allowed
                                            << true;
}

// A shake held back by the rules that only read never grabs: the focused
// window, the test's own, sees no FocusOut.
void ShakeGuardTest::heldBackLeavesTheFocusAlone()
{
    QFETCH(Shape, shape);
    QFETCH(QRect, geometry);
    QFETCH(QStringList, excluded);
    QFETCH(ShakeGuard::Verdict, verdict);
    QFETCH(bool, touched);

    const unsigned long window = x.createWindow(geometry, shape == OverrideRedirect);
    windows << window;
    x.setClass(window, "term", "TestProgram");
    if (shape == FullScreenState)
        x.setFullScreenState(window);
    x.watchFocus(window);
    x.setFocus(window);
    // The focus change is asynchronous. Waiting for it and then discarding the FocusOuts so far
    // leaves only those that the check itself causes.
    QVERIFY(x.waitForFocus(window));
    x.takeFocusOuts(window);
    QCOMPARE(check(true, excluded), verdict);
    // A keyboard grab makes the server send a FocusOut to the focused window, so its absence shows
    // that no grab was tried. The allowed row proves that the test would see one.
    QCOMPARE(x.takeFocusOuts(window) > 0, touched);
}

// A screen locker's stand-in holds the grab; the guard's own test grab is
// gone once it has looked, so the locker can still grab after it.
void ShakeGuardTest::anotherClientsKeyboardGrab()
{
    const unsigned long window = x.createWindow(QRect(100, 100, 300, 200));
    windows << window;
    QVERIFY(x.grabKeyboard(window));
    testsupport::LogCapture log;
    // The full-screen rule is off and the list empty, so only the grab can hold this shake back.
    QVERIFY(!guard->allows({false, {}}, {kScreen}));
    QCOMPARE(log.lines(), QStringList{"Mouse shake ignored: another program holds the keyboard grab"});
    x.ungrab();
    QCOMPARE(check(false, {}), ShakeGuard::Verdict::Allowed);
    // The allowed check above has just made a test grab. If the guard still held it, the server
    // would refuse this one.
    QVERIFY(x.grabKeyboard(window));
    x.ungrab();
}

// The windows are made directly through X, so a QCoreApplication is enough and no Qt platform
// plugin is loaded.
QTEST_GUILESS_MAIN(ShakeGuardTest)
#include "tst_shakeguard.moc"
