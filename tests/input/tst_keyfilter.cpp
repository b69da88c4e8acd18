/*
 * Delivers key events to a real widget and checks what became of them: whether the widget still
 * got them, what was logged, and whether the overlay or the settings signal was set off. init()
 * builds a new overlay, handler and widget for each data row, so a row begins with the Ctrl
 * trigger armed. send() passes an event through the application, where the handler may consume it
 * before KeyRecorder notes it. The last test takes the handler off the application and lets it
 * follow the focused window instead.
 */
#include "input/GlobalKeyHandler.h"
#include "overlay/OverlayStarter.h"
#include "overlay/Ringcast.h"
#include "tests/support/TestSupport.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Both Ctrl keys arrive as Qt::Key_Control; only the native codes tell left from right, so send()
// fills them in.
constexpr quint32 kScanCtrlLeft = 37, kScanCtrlRight = 105;
constexpr quint32 kSymCtrlLeft = 0xffe3, kSymCtrlRight = 0xffe4;

// QKeySequence names no modifier key of its own.
QString keyName(int key)
{
    return key == Qt::Key_Control ? QStringLiteral("Ctrl")
           : key == Qt::Key_Shift ? QStringLiteral("Shift")
                                  : QKeySequence(key).toString();
}

// A widget that records every key event that reaches it.
class KeyRecorder : public QWidget {
public:
    QStringList received;

protected:
    bool event(QEvent *event) override
    {
        // Shortcut overrides are left out: the application sends one ahead of
        // every press it delivers.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            received << QStringLiteral("%1 %2").arg(
                event->type() == QEvent::KeyPress ? "press" : "release", keyName(key));
            // Returning here keeps QWidget's own key handling, such as moving the focus on Tab,
            // out of the test.
            return true;
        }
        if (event->type() == QEvent::User) {
            received << QStringLiteral("user");
            return true;
        }
        return QWidget::event(event);
    }
};

} // namespace

// The application-wide key filter, driven by key events delivered to a real
// widget through the application, with the handler installed as its filter.
class KeyFilterTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ctrlSwitch_data();
    void ctrlSwitch();
    void settingsShortcut_data();
    void settingsShortcut();
    void ctrlShiftSInSequence();
    void otherEventsPassOn();
    void focusWindows();

private:
    void send(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
              bool rightCtrl = false);
    QStringList logged(const QString &prefix = {}) const;

    testsupport::TempConfig config;
    std::unique_ptr<testsupport::LogCapture> log;
    std::unique_ptr<Ringcast> overlay;
    std::unique_ptr<GlobalKeyHandler> handler;
    std::unique_ptr<KeyRecorder> widget;
};

void KeyFilterTest::init()
{
    overlay = std::make_unique<Ringcast>();
    handler = std::make_unique<GlobalKeyHandler>(new OverlayStarter(overlay.get()));
    handler->setPointerSource([] { return trigger::Pointer{QPoint(64, 48), 0}; });
    qApp->installEventFilter(handler.get());
    widget = std::make_unique<KeyRecorder>();
    widget->show();
    // Made last, so that lines logged while the objects above are built and shown do not count.
    log = std::make_unique<testsupport::LogCapture>();
}

void KeyFilterTest::cleanup()
{
    // Reverse order of init(): the handler goes while the overlay its starter was given still
    // exists. Deleting the handler also ends its work as a filter, since Qt drops a destroyed
    // filter object.
    log.reset();
    widget.reset();
    handler.reset();
    overlay.reset();
}

void KeyFilterTest::send(QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool rightCtrl)
{
    const bool ctrl = key == Qt::Key_Control;
    const quint32 scan = ctrl ? (rightCtrl ? kScanCtrlRight : kScanCtrlLeft) : 0;
    const quint32 sym = ctrl ? (rightCtrl ? kSymCtrlRight : kSymCtrlLeft) : 0;
    QKeyEvent event(type, key, mods, scan, sym, 0);
    // sendEvent() returns once the filter and the widget are done, so the event can live on the
    // stack and results can be read straight after.
    QCoreApplication::sendEvent(widget.get(), &event);
}

QStringList KeyFilterTest::logged(const QString &prefix) const
{
    // The default empty prefix matches every line, so a bare logged() also shows that nothing
    // unexpected was logged.
    QStringList result;
    for (const QString &line : log->lines())
        // The offscreen platform warns that it cannot raise the overlay.
        if (line.startsWith(prefix) && !line.startsWith("This plugin does not support"))
            result << line;
    return result;
}

void KeyFilterTest::ctrlSwitch_data()
{
    QTest::addColumn<QString>("events");
    // Each event: P press or R release of Ctrl, l or r for the left or right
    // key, then - when the filter consumes it or + when the widget gets it.
    QTest::newRow("armed press starts the effect") << "Pl-";
    QTest::newRow("press and release") << "Pl- Rl-";
    // Key repeat arrives as further presses. The first is consumed and starts the effect, the next
    // two reach the widget, and the press after the release starts it again: 2 starts, 1 release,
    // 2 recorded presses.
    QTest::newRow("repeated press while held passes on") << "Pl- Pl+ Pl+ Rl- Pl-";
    QTest::newRow("release without a press") << "Rl-";
    QTest::newRow("release twice") << "Pl- Rl- Rl-";
    // With a release lost, the second press counts as a repeat and passes on; the next release
    // arms the trigger again.
    QTest::newRow("release that never arrived") << "Pl- Pl+ Rl- Pl-";
    // Both keys share one armed state: the left press passes on while the right key is held, and
    // the left release re-arms although the right key is still down. That makes 3 starts and 2
    // releases.
    QTest::newRow("either Ctrl key") << "Pr- Pl+ Rr- Pr- Rl- Pl-";
}

void KeyFilterTest::ctrlSwitch()
{
    QFETCH(QString, events);
    int starts = 0, releases = 0;
    QStringList reached;
    for (const QString &step : events.split(' ')) {
        const bool press = step[0] == 'P';
        // The modifiers are those in force before the event: a Ctrl press has none yet, its
        // release still has Ctrl.
        send(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
             press ? Qt::NoModifier : Qt::ControlModifier, step[1] == 'r');
        if (step[2] == '+')
            reached << (press ? "press Ctrl" : "release Ctrl");
        else if (press)
            ++starts;
        releases += press ? 0 : 1;
    }
    QCOMPARE(widget->received, reached);
    const QStringList pressed = logged("Ctrl key pressed");
    QCOMPARE(pressed.size(), starts);
    QCOMPARE(pressed.count("Ctrl key pressed at position: QPoint(64,48)"), starts);
    QCOMPARE(log->count("Ctrl key released"), releases);
    QCOMPARE(logged("Animation started at position: QPoint(64,48) effect:").size(),
             starts);
    // A release does not stop the effect: after "Pl- Rl-" the overlay is still animating.
    QCOMPARE(overlay->animating(), starts > 0);
}

void KeyFilterTest::settingsShortcut_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("opens");
    // The key must be S with both Ctrl and Shift; further modifiers are ignored. So
    // Ctrl+Shift+Alt+S opens the dialog, Ctrl+Alt+S does not.
    const int cs = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << cs << true;
    QTest::newRow("with Alt") << int(Qt::Key_S) << int(cs | Qt::AltModifier) << true;
    QTest::newRow("with Meta") << int(Qt::Key_S) << int(cs | Qt::MetaModifier) << true;
    QTest::newRow("with Alt, Meta, keypad")
        << int(Qt::Key_S) << int(cs | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier) << true;
    QTest::newRow("S alone") << int(Qt::Key_S) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << false;
    QTest::newRow("Shift+S") << int(Qt::Key_S) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Alt+S") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::AltModifier)
                                << false;
    QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << cs << false;
    QTest::newRow("Ctrl+Shift+D") << int(Qt::Key_D) << cs << false;
    QTest::newRow("Ctrl+Shift and Shift itself") << int(Qt::Key_Shift) << cs << false;
}

void KeyFilterTest::settingsShortcut()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(bool, opens);
    QSignalSpy spy(handler.get(), &GlobalKeyHandler::openSettings);
    const auto modifiers = Qt::KeyboardModifiers(mods);
    send(QEvent::KeyPress, key, modifiers);
    send(QEvent::KeyRelease, key, modifiers);

    const QString name = keyName(key);
    // Only the shortcut's press is consumed. Ctrl+Shift+S leaves "release S", while Ctrl+S leaves
    // "press S" and "release S".
    QStringList reached{"release " + name};
    if (!opens)
        reached.prepend("press " + name);
    QCOMPARE(widget->received, reached);
    QCOMPARE(spy.count(), opens ? 1 : 0);
    QCOMPARE(logged(), opens ? QStringList{"Opening settings dialog"} : QStringList());

    // None of these keys touches the Ctrl trigger: it is still armed.
    send(QEvent::KeyPress, Qt::Key_Control);
    QCOMPARE(logged("Ctrl key pressed").size(), 1);
}

void KeyFilterTest::ctrlShiftSInSequence()
{
    QSignalSpy spy(handler.get(), &GlobalKeyHandler::openSettings);
    const auto cs = Qt::ControlModifier | Qt::ShiftModifier;
    // This press already starts the effect, before the shortcut is complete, so one sequence is
    // expected to do both.
    send(QEvent::KeyPress, Qt::Key_Control);
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
    send(QEvent::KeyPress, Qt::Key_S, cs);
    send(QEvent::KeyRelease, Qt::Key_S, cs);
    send(QEvent::KeyRelease, Qt::Key_Shift, cs);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);

    QCOMPARE(widget->received, (QStringList{"press Shift", "release S", "release Shift"}));
    QCOMPARE(spy.count(), 1);
    QStringList lines = logged();
    QCOMPARE(lines.size(), 4);
    // The line ends with the effect's name, which this test does not fix, so its beginning is
    // matched and the line taken out before the exact comparison.
    QVERIFY(lines[1].startsWith("Animation started at position: QPoint(64,48) effect: "));
    lines.removeAt(1);
    QCOMPARE(lines, (QStringList{"Ctrl key pressed at position: QPoint(64,48)",
                                 "Opening settings dialog", "Ctrl key released"}));
}

void KeyFilterTest::otherEventsPassOn()
{
    // Shortcut overrides carry the Ctrl key too, but only presses count.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Control, Qt::NoModifier);
    // If the filter acted on an override, it would spend the trigger, and the real press after it
    // would pass for a repeat.
    QCoreApplication::sendEvent(widget.get(), &override);
    QKeyEvent overrideS(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(widget.get(), &overrideS);
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(widget.get(), &other);
    send(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(widget->received, (QStringList{"user", "press A"}));
    QCOMPARE(logged(), QStringList());
    // The trigger is still armed.
    send(QEvent::KeyPress, Qt::Key_Control);
    QCOMPARE(logged("Ctrl key pressed").size(), 1);
}

// As the program installs it: on the windows that get the focus, not on the
// application. Key events from the platform reach it through the focus
// window, the window focused first and one focused later alike.
void KeyFilterTest::focusWindows()
{
    // Left on the application, the handler would see the events there too, and the test could not
    // tell which way they had come.
    qApp->removeEventFilter(handler.get());
    QVERIFY(QTest::qWaitForWindowActive(widget.get()));
    // The widget is active already, so the handler has to take up the present focus window and not
    // just wait for the next change.
    handler->followFocus();
    QTest::keyPress(widget->windowHandle(), Qt::Key_Control);
    QTest::keyRelease(widget->windowHandle(), Qt::Key_Control);
    QTest::keyClick(widget->windowHandle(), Qt::Key_A);
    QCOMPARE(widget->received, (QStringList{"press A", "release A"}));
    QCOMPARE(logged("Ctrl key pressed").size(), 1);
    QCOMPARE(log->count("Ctrl key released"), 1);

    KeyRecorder later;
    later.show();
    later.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&later));
    QSignalSpy spy(handler.get(), &GlobalKeyHandler::openSettings);
    // Ctrl, Shift, S pressed and released the other way round.
    QTest::keyClick(later.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(spy.count(), 1);
    // Counted over the whole test: one press in the first window and one in this, where QTest
    // presses the modifiers as keys of their own.
    QCOMPARE(logged("Ctrl key pressed").size(), 2);
    QCOMPARE(later.received, (QStringList{"press Shift", "release S", "release Shift"}));
}

QTEST_MAIN(KeyFilterTest)
#include "tst_keyfilter.moc"
