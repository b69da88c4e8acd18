/*
 * Feeds rows of timed pointer positions to shake::poll() and checks the outcome of each poll
 * together with the history it leaves. A move of at least the set distance is a stroke, standing
 * still never is. A stroke joins the history with its time and direction, strokes older than the
 * window drop off the front, and enough changes of direction among the rest are a detection, which
 * empties the history. Time comes from the rows, so no clock or event loop is involved.
 */
#include "input/ShakeDetector.h"

#include <QtTest>

#include <climits>

// The shake decision fed with (time, x) samples, one per poll; the previous
// x is that of the previous sample, as the poll keeps it.
class ShakeDetectorTest : public QObject {
    Q_OBJECT

private slots:
    void samples_data();
    void samples();
};

void ShakeDetectorTest::samples_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<int>("alternations");
    // "t:x" per poll, starting from x 0; "t:x*" with a pointer button held.
    QTest::addColumn<QString>("samples");
    // Per poll: "." no stroke, "n" a stroke counting n alternations,
    // "!n" a detection at n alternations, "-" no stroke and the history emptied.
    QTest::addColumn<QString>("expected");
    // Strokes left after the last poll. It shows what the alternations cannot: the one-way swipe
    // below counts 1 but keeps 5 strokes.
    QTest::addColumn<int>("finalSize");

    auto row = [](const char *name, int distance, int window, int alternations,
                  const char *samples, const char *expected, int finalSize) {
        QTest::newRow(name) << distance << window << alternations << QString(samples)
                            << QString(expected) << finalSize;
    };
    // At 800 ms the stroke from 0 is 800 ms old and drops out of the 700 ms window, leaving three
    // strokes with 2 alternations. At 690 ms all four remain, which makes 3 and fires.
    row("worked example, fourth stroke at 800 ms", 80, 700, 3, "0:80 100:0 200:80 800:0",
        "0 1 2 2", 3);
    row("worked example, fourth stroke at 690 ms", 80, 700, 3, "0:80 100:0 200:80 690:0",
        "0 1 2 !3", 0);
    row("exactly the distance, both ways", 80, 700, 9, "0:80 20:0 40:-80", "0 1 1", 3);
    row("one pixel short", 80, 700, 9, "0:79 20:0 40:-79 60:0", ". . . .", 0);
    row("no movement", 80, 700, 0, "0:0 20:0", ". .", 0);
    row("no movement, distance 0", 0, 700, 0, "0:0 20:0", ". .", 0);
    row("no movement, negative distance", -5, 700, 0, "0:0 20:0", ". .", 0);
    row("distance 0, any movement strokes", 0, 700, 3, "0:1 20:0 40:1 60:0", "0 1 2 !3", 0);
    row("negative distance, any movement strokes", -5, 700, 9, "0:1 20:0", "0 1", 2);
    row("long one-way swipe stays in the window", 80, 700, 2,
        "0:100 20:200 40:300 60:400 80:300", "0 0 0 0 1", 5);
    row("entry exactly window old stays", 80, 700, 9, "0:80 700:0", "0 1", 2);
    row("entry a millisecond older goes", 80, 700, 9, "0:80 701:0", "0 0", 1);
    // The front entry, from 1000, is 650 ms old and stays, so the one from 0 behind it stays as
    // well although it is 1650 ms old.
    row("pruning stops at the first entry that stays", 80, 700, 9, "1000:80 0:0 1650:80",
        "0 1 2", 3);
    row("count equal to the threshold fires", 80, 700, 2, "0:80 20:0 40:80", "0 1 !2", 0);
    row("after a detection the next needs threshold + 1 strokes", 80, 700, 3,
        "0:80 20:0 40:80 60:0 80:80 100:0 120:80 140:0", "0 1 2 !3 0 1 2 !3", 0);
    row("alternations 0, every stroke fires", 80, 700, 0, "0:80 20:160 40:160", "!0 !0 .", 0);
    row("negative alternations, every stroke fires", 80, 700, -1, "0:-80", "!0", 0);
    // The new stroke's own age of 0 is already more than -1, so it is pruned in the poll that
    // added it.
    row("negative window keeps nothing", 80, -1, 1, "0:80 20:0 40:80 60:0", "0 0 0 0", 0);
    row("negative window, alternations 0 still fires", 80, -1, 0, "0:80", "!0", 0);
    // At the last poll the older strokes are 4294967295 and 2147483648 ms old, both over the
    // window of 2147483647, so one stroke remains. In 32 bits the ages would wrap to negative
    // numbers and both would stay.
    row("huge window compares ages in 64 bits", 80, INT_MAX, 9,
        "0:80 2147483647:0 4294967295:80", "0 1 0", 1);
    row("huge distance", INT_MAX, 700, 0, "0:100000 20:0", ". .", 0);
    row("clock set back keeps older entries longer", 80, 700, 3,
        "10000:80 9000:0 9100:80 9200:0", "0 1 2 !3", 0);
    row("clock set forward past the window keeps only the new stroke", 80, 700, 3,
        "0:80 100:0 200:80 5000:0", "0 1 2 0", 1);
    // A button held: the path of the worked example's detection, then parts of it.
    row("worked example with a button held throughout", 80, 700, 3,
        "0:80* 100:0* 200:80* 690:0*", "- - - -", 0);
    row("button held only at the detecting poll", 80, 700, 3, "0:80 100:0 200:80 690:0*",
        "0 1 2 -", 0);
    row("button released mid-shake: the strokes before the release do not count", 80, 700, 3,
        "0:80* 20:0* 40:80* 60:0 80:80 100:0 120:80", "- - - 0 1 2 !3", 0);
    row("button pressed with the pointer still empties the history", 80, 700, 3,
        "0:80 20:0 40:80 60:80* 80:0 100:80", "0 1 2 - 0 1", 2);
    row("button held, alternations 0 fires nothing", 80, 700, 0, "0:80* 20:0*", "- -", 0);
}

void ShakeDetectorTest::samples()
{
    QFETCH(int, distance);
    QFETCH(int, windowMs);
    QFETCH(int, alternations);
    QFETCH(QString, samples);
    QFETCH(QString, expected);
    QFETCH(int, finalSize);

    const QStringList polls = samples.split(' ');
    const QStringList outcomes = expected.split(' ');
    // Keeps outcomes[i] in range below and catches a row with a poll or an outcome left out.
    QCOMPARE(polls.size(), outcomes.size());

    shake::History history;
    int lastX = 0;
    for (int i = 0; i < polls.size(); ++i) {
        QString xText = polls[i].section(':', 1, 1);
        const bool held = xText.endsWith('*');
        if (held)
            xText.chop(1);
        const qint64 now = polls[i].section(':', 0, 0).toLongLong();
        const int x = xText.toInt();
        const int dx = x - lastX;
        // Updated on held polls too, so the first move after a release is measured from the poll
        // just before it.
        lastX = x;
        const shake::History before = history;
        const shake::Outcome outcome =
            shake::poll(history, dx, now, {distance, windowMs, alternations}, held);

        const QString want = outcomes[i];
        const QString where = QStringLiteral("poll %1 (%2)").arg(i).arg(polls[i]);
        // A poll without a stroke must leave the history exactly as it was, not even pruned; a
        // held button must empty it.
        if (want == QLatin1String(".") || want == QLatin1String("-")) {
            QVERIFY2(!outcome.fired && outcome.alternations == 0, qPrintable(where));
            QVERIFY2(want == QLatin1String("-") ? history.isEmpty() : history == before,
                     qPrintable(where));
            continue;
        }
        const bool fired = want.startsWith('!');
        QCOMPARE(outcome.fired, fired);
        QCOMPARE(outcome.alternations, want.mid(fired ? 1 : 0).toInt());
        if (fired) {
            // A stroke can leave the history empty without firing, when the window is negative, so
            // the newest entry is looked at only if there is one.
            QVERIFY2(history.isEmpty(), qPrintable(where));
        } else if (!history.isEmpty()) {
            // The newest stroke is at the back with the poll's time and direction.
            QCOMPARE(history.last().first, now);
            QCOMPARE(history.last().second, dx > 0 ? 1 : -1);
        }
    }
    QCOMPARE(history.size(), finalSize);
}

QTEST_APPLESS_MAIN(ShakeDetectorTest)
#include "tst_shakedetector.moc"
