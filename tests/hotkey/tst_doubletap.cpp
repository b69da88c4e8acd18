#include "hotkey/DoubleTap.h"

#include <QtTest>

using hotkey::DoubleTap;

// Double-tap Ctrl from key and button events with their times: what fires
// and what typing must never fire.
class DoubleTapTest : public QObject {
    Q_OBJECT

private slots:
    void pattern_data();
    void pattern();
    void window_data();
    void window();
};

namespace {

constexpr uint8_t kLeftCtrl = 37, kRightCtrl = 105, kC = 54;

// "L+0" Left Ctrl down at 0 ms, "R-90" Right Ctrl up at 90 ms, "K+40" another
// key down, "K-50" up, "B+70" a button.
struct Event {
    DoubleTap::Input input;
    uint8_t key;
    uint32_t time;
};

QVector<Event> events(const QString &text, uint32_t base)
{
    QVector<Event> result;
    for (const QString &word : text.split(' ', Qt::SkipEmptyParts)) {
        const QChar what = word[0];
        const bool down = word[1] == '+';
        const uint32_t time = base + word.mid(2).toUInt();
        if (what == 'K')
            result.append({DoubleTap::Input::OtherKey, kC, time});
        else if (what == 'B')
            result.append({DoubleTap::Input::ButtonPress, 0, time});
        else
            result.append({down ? DoubleTap::Input::CtrlPress : DoubleTap::Input::CtrlRelease,
                           what == 'L' ? kLeftCtrl : kRightCtrl, time});
    }
    return result;
}

} // namespace

void DoubleTapTest::pattern_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("fires"); // indexes of the events that fire

    QTest::newRow("tap, tap") << "L+0 L-80 L+160 L-240" << QList<int>{3};
    QTest::newRow("left, then right Ctrl") << "L+0 L-80 R+160 R-240" << QList<int>{3};
    QTest::newRow("just within the window") << "L+0 L-100 L+300 L-400" << QList<int>{3};
    QTest::newRow("repeats of a tapped key") << "L+0 L+30 L-80 L+160 L+190 L-240" << QList<int>{5};
    QTest::newRow("three taps fire once") << "L+0 L-60 L+120 L-180 L+240 L-300" << QList<int>{3};
    QTest::newRow("four quick taps fire twice") << "L+0 L-50 L+100 L-150 L+200 L-250 L+300 L-350"
                                                << QList<int>{3, 7};
    QTest::newRow("a single tap") << "L+0 L-80" << QList<int>{};
    QTest::newRow("Ctrl+C, then a tap") << "L+0 K+40 K-70 L-100 L+160 L-220" << QList<int>{};
    QTest::newRow("a tap, then Ctrl+C") << "L+0 L-60 L+120 K+150 K-180 L-220" << QList<int>{};
    QTest::newRow("Ctrl+V twice") << "L+0 K+30 K-60 L-90 L+150 K+180 K-210 L-240" << QList<int>{};
    QTest::newRow("a held Ctrl") << "L+0 L+500 L+530 L-600" << QList<int>{};
    QTest::newRow("held, then a tap") << "L+0 L-600 L+650 L-700" << QList<int>{};
    QTest::newRow("a slow second tap") << "L+0 L-80 L+500 L-560" << QList<int>{};
    QTest::newRow("a slow second tap, then a quick third") << "L+0 L-80 L+500 L-560 L+620 L-680" << QList<int>{5};
    QTest::newRow("a click between") << "L+0 L-80 B+120 L+160 L-240" << QList<int>{};
    QTest::newRow("a click during the second tap") << "L+0 L-80 L+160 B+200 L-240" << QList<int>{};
    QTest::newRow("both Ctrl keys down together") << "L+0 R+30 R-60 L-90 L+150 L-200" << QList<int>{};
    QTest::newRow("a key typed before, let go during") << "K+0 L+10 K-30 L-60 L+120 L-180" << QList<int>{};
}

void DoubleTapTest::pattern()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, fires);
    // X times are 32-bit milliseconds that wrap about every 49 days.
    for (const uint32_t base : {1000u, 0xffffff00u}) {
        DoubleTap tap;
        QList<int> fired;
        const QVector<Event> sequence = events(keys, base);
        for (int i = 0; i < sequence.size(); ++i)
            if (tap.feed(sequence[i].input, sequence[i].key, sequence[i].time))
                fired.append(i);
        QCOMPARE(fired, fires);
        // Each Ctrl event twice, as its raw event and as the modifier change
        // it made: the same taps fire, once each.
        DoubleTap twice;
        fired.clear();
        for (int i = 0; i < sequence.size(); ++i) {
            const Event &event = sequence[i];
            const bool ctrl = event.input == DoubleTap::Input::CtrlPress || event.input == DoubleTap::Input::CtrlRelease;
            if (twice.feed(event.input, event.key, event.time))
                fired.append(i);
            if (ctrl && twice.feed(event.input, event.key, event.time))
                fired.append(i);
        }
        QCOMPARE(fired, fires);
    }
}

// The window: the desktop's double-click interval unless the setting names
// one, which is held to 100 to 1000 ms; the pattern keeps to it.
void DoubleTapTest::window_data()
{
    QTest::addColumn<int>("interval"); // the desktop's; 0: none
    QTest::addColumn<int>("stored");   // INT_MIN: no setting
    QTest::addColumn<int>("window");

    QTest::newRow("the desktop's interval") << 400 << INT_MIN << 400;
    QTest::newRow("a slower desktop") << 750 << INT_MIN << 750;
    QTest::newRow("a quicker desktop") << 250 << INT_MIN << 250;
    QTest::newRow("no interval from the desktop") << 0 << INT_MIN << 400;
    QTest::newRow("the setting over the desktop") << 400 << 750 << 750;
    QTest::newRow("the setting with no desktop interval") << 0 << 300 << 300;
    QTest::newRow("the lowest setting") << 400 << 100 << 100;
    QTest::newRow("the highest setting") << 400 << 1000 << 1000;
    QTest::newRow("below the bounds") << 400 << 20 << 100;
    QTest::newRow("not a number, read as 0") << 400 << 0 << 100;
    QTest::newRow("negative") << 400 << -5 << 100;
    QTest::newRow("above the bounds") << 400 << 60000 << 1000;
}

void DoubleTapTest::window()
{
    QFETCH(int, interval);
    QFETCH(int, stored);
    QFETCH(int, window);
    const uint32_t chosen = DoubleTap::windowFor(interval, stored == INT_MIN ? std::nullopt : std::optional<int>(stored));
    QCOMPARE(int(chosen), window);

    // A second release just within the window fires; one just past it does not.
    for (const uint32_t base : {1000u, 0xffffff00u}) {
        for (const int late : {0, 1}) {
            DoubleTap tap(chosen);
            const uint32_t end = base + chosen + uint32_t(late);
            QVERIFY(!tap.feed(DoubleTap::Input::CtrlPress, kLeftCtrl, base));
            QVERIFY(!tap.feed(DoubleTap::Input::CtrlRelease, kLeftCtrl, base + chosen / 4));
            QVERIFY(!tap.feed(DoubleTap::Input::CtrlPress, kLeftCtrl, base + chosen / 2));
            QCOMPARE(tap.feed(DoubleTap::Input::CtrlRelease, kLeftCtrl, end), late == 0);
        }
    }
}

QTEST_APPLESS_MAIN(DoubleTapTest)
#include "tst_doubletap.moc"
