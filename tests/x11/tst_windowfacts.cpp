/*
 * Runs the focus and grab queries against live windows, and the helpers coversMonitor and
 * parseWmClass against tables. initTestCase opens the connection the queries use; the live tests
 * then create windows and set focus or grabs through x, and compare what facts reports. They share
 * one server, so each top-level window goes into a list that cleanup empties after every test,
 * along with releasing the grab and resetting the focus. A failed check returns from its test at
 * once, which is why the tidying is not left to the tests.
 */
#include "x11/WindowFacts.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

// What the X server says about other programs' windows, on a real X server
// with no window manager: the test's own connection plays the programs, the
// facts are asked on a connection of their own.

namespace {

// The one monitor that the live tests pass to fullScreen.
const QRect kScreen(0, 0, 1280, 1024);

} // namespace

class WindowFactsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void coversMonitor_data();
    void coversMonitor();
    void parseWmClass_data();
    void parseWmClass();
    void focusedWindow_data();
    void focusedWindow();
    void focusFollowingThePointer();
    void noFocus();
    void keyboardGrabProbe();

private:
    xsupport::XConnection x;
    xcb_connection_t *connection = nullptr;
    std::unique_ptr<WindowFacts> facts;
    // Top-level windows of the running test, for cleanup to destroy.
    QList<unsigned long> windows;
};

void WindowFactsTest::initTestCase()
{
    QVERIFY(x.ok());
    int screen = 0;
    connection = xcb_connect(nullptr, &screen);
    QVERIFY(!xcb_connection_has_error(connection));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb_connect stores the number of the display's default screen, and the roots can only be
    // walked in order: screen 1 takes one step from the first.
    for (; screen > 0; --screen)
        xcb_screen_next(&it);
    facts = std::make_unique<WindowFacts>(connection, it.data->root);
}

void WindowFactsTest::cleanupTestCase()
{
    // The facts were built on this connection, so they go before it is closed.
    facts.reset();
    xcb_disconnect(connection);
}

void WindowFactsTest::cleanup()
{
    // Needed when a test stops between its grab and its own ungrab; the next test would otherwise
    // start with the keyboard held.
    x.ungrab();
    for (unsigned long window : windows)
        x.destroyWindow(window);
    windows.clear();
    x.setFocus(1); // PointerRoot, the server's own start
}

void WindowFactsTest::coversMonitor_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QVector<QRect>>("monitors");
    QTest::addColumn<bool>("covers");
    // Side by side: the first takes x 0 to 639, the second 640 to 1919.
    const QVector<QRect> two{QRect(0, 0, 640, 480), QRect(640, 0, 1280, 1024)};
    QTest::newRow("the monitor exactly") << kScreen << QVector<QRect>{kScreen} << true;
    QTest::newRow("larger than the monitor") << QRect(-10, -10, 1300, 1044) << QVector<QRect>{kScreen} << true;
    QTest::newRow("one pixel short") << QRect(0, 0, 1279, 1024) << QVector<QRect>{kScreen} << false;
    // As large as the monitor, yet column 0 stays bare: size alone is not enough.
    QTest::newRow("shifted by a pixel") << QRect(1, 0, 1280, 1024) << QVector<QRect>{kScreen} << false;
    QTest::newRow("the second monitor") << QRect(640, 0, 1280, 1024) << two << true;
    // The window spans x 320 to 1599, so it misses 320 columns at the left of the first monitor
    // and 320 at the right of the second.
    QTest::newRow("across both, covering neither") << QRect(320, 0, 1280, 1024) << two << false;
    QTest::newRow("no monitor") << kScreen << QVector<QRect>{} << false;
    // An empty rectangle must not count as covered, whatever the window.
    QTest::newRow("an empty monitor") << kScreen << QVector<QRect>{QRect()} << false;
}

void WindowFactsTest::coversMonitor()
{
    QFETCH(QRect, window);
    QFETCH(QVector<QRect>, monitors);
    QFETCH(bool, covers);
    QCOMPARE(::coversMonitor(window, monitors), covers);
}

void WindowFactsTest::parseWmClass_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("className");
    // The length is given because a plain literal would end at the first NUL: 5 + 1 + 5 + 1 bytes
    // make 12.
    QTest::newRow("both") << QByteArray("xterm\0XTerm\0", 12) << "xterm" << "XTerm";
    QTest::newRow("empty names") << QByteArray("\0\0", 2) << "" << "";
    QTest::newRow("none") << QByteArray() << "" << "";
    QTest::newRow("only the instance, no end") << QByteArray("game") << "game" << "";
    QTest::newRow("a third string is not a name") << QByteArray("a\0b\0c\0", 6) << "a" << "b";
    // Byte e9 is one Latin-1 letter, which UTF-8 writes as the two bytes c3 a9; reading the value
    // as UTF-8 would fail here.
    QTest::newRow("Latin-1") << QByteArray("sp\xe9l\0Sp\xe9l\0", 10) << QString::fromUtf8("sp\xc3\xa9l")
                             << QString::fromUtf8("Sp\xc3\xa9l");
}

void WindowFactsTest::parseWmClass()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, instance);
    QFETCH(QString, className);
    const WmClass parsed = ::parseWmClass(value);
    QCOMPARE(parsed.instance, instance);
    QCOMPARE(parsed.className, className);
}

void WindowFactsTest::focusedWindow_data()
{
    QTest::addColumn<bool>("focusOnChild");
    QTest::addColumn<bool>("fullScreenState");
    QTest::newRow("the top-level") << false << false;
    QTest::newRow("a child of it") << true << false;
    QTest::newRow("a child, the state on the top-level") << true << true;
}

// The walk up from the focus finds the root's child, its names and state.
void WindowFactsTest::focusedWindow()
{
    QFETCH(bool, focusOnChild);
    QFETCH(bool, fullScreenState);
    const unsigned long window = x.createWindow(QRect(100, 100, 300, 200));
    // Listed before the first check, so that an early return still gets it destroyed.
    windows << window;
    x.setClass(window, "term", "TestProgram");
    if (fullScreenState)
        x.setFullScreenState(window);
    // The child needs no entry in the list: the server destroys it with its parent.
    x.setFocus(focusOnChild ? x.createChild(window, QRect(10, 10, 50, 50)) : window);
    const FocusedWindow focused = facts->focusedWindow();
    // The helper's ids are unsigned long, and QCOMPARE wants the same type on both sides.
    QCOMPARE(focused.topLevel, uint32_t(window));
    QCOMPARE(focused.instance, QStringLiteral("term"));
    QCOMPARE(focused.className, QStringLiteral("TestProgram"));
    QCOMPARE(focused.fullScreenState, fullScreenState);
    // At 300 x 200 the window cannot cover the screen, so a true answer here can come only from
    // the state.
    QCOMPARE(facts->fullScreen(focused, {kScreen}), fullScreenState);
}

// With the focus on PointerRoot the keyboard goes where the pointer is.
void WindowFactsTest::focusFollowingThePointer()
{
    const unsigned long window = x.createWindow(QRect(100, 100, 300, 200));
    windows << window;
    x.setClass(window, "term", "TestProgram");
    x.setFocus(1);
    x.movePointer(200, 200);
    // The window spans 100 to 399 across and 100 to 299 down, so (200, 200) is inside it.
    QCOMPARE(facts->focusedWindow().topLevel, uint32_t(window));
    x.movePointer(800, 800); // over the root
    QCOMPARE(facts->focusedWindow().topLevel, uint32_t(0));
}

void WindowFactsTest::noFocus()
{
    // As large as the screen and under the pointer: if the query fell back to the pointer or to
    // mere size, the checks below would fail.
    const unsigned long window = x.createWindow(kScreen, true);
    windows << window;
    x.setClass(window, "term", "TestProgram");
    x.movePointer(200, 200);
    x.setFocus(0); // None: the keyboard goes nowhere
    const FocusedWindow focused = facts->focusedWindow();
    QCOMPARE(focused.topLevel, uint32_t(0));
    QVERIFY(focused.instance.isEmpty());
    QVERIFY(!facts->fullScreen(focused, {kScreen}));
}

// The probe's cost: the focused window sees its grab come and go. A screen
// locker's stand-in holding the grab is seen, and can grab again after.
void WindowFactsTest::keyboardGrabProbe()
{
    const unsigned long window = x.createWindow(QRect(100, 100, 300, 200));
    windows << window;
    x.watchFocus(window);
    x.setFocus(window);
    // Drops what has been counted so far, so that the count after the probe belongs to the probe.
    x.takeFocusOuts(window);
    QVERIFY(!facts->keyboardGrabbedElsewhere());
    QVERIFY(x.takeFocusOuts(window) > 0);
    QVERIFY(x.grabKeyboard(window));
    QVERIFY(facts->keyboardGrabbedElsewhere());
    x.ungrab();
    // The grab just released must not be remembered: each call has to ask afresh.
    QVERIFY(!facts->keyboardGrabbedElsewhere());
    // The server refuses a grab while another client holds the keyboard, so success shows that the
    // probe let go of its own.
    QVERIFY(x.grabKeyboard(window));
    x.ungrab();
}

QTEST_GUILESS_MAIN(WindowFactsTest)
#include "tst_windowfacts.moc"
