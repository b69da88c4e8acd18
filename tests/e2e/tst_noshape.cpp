#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

using testsupport::RingcastProcess;

// The program on an X server without the SHAPE extension: one warning at
// start-up, and no line from Xlib for each frame that it would have shaped.
class NoShapeTest : public QObject {
    Q_OBJECT

private slots:
    void warnsOnceAndPlays();
};

void NoShapeTest::warnsOnceAndPlays()
{
    xsupport::XConnection x;
    QVERIFY(x.ok());
    x.movePointer(400, 300);
    // A sanitizer's runtime would otherwise insist on coming first.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    RingcastProcess ringcast(QStringList(), {QStringLiteral("LD_PRELOAD=" NOSHAPE_LIBRARY),
                                  QStringLiteral("ASAN_OPTIONS=%1:verify_asan_link_order=0").arg(asan)});
    QVERIFY(ringcast.waitForLine(QStringLiteral("Ringcast started")));
    for (int run = 0; run < 2; ++run) {
        const int from = ringcast.lines().size();
        // "Ringcast started" may come before the listener holds its grab.
        bool started = false;
        for (int attempt = 0; attempt < 50 && !started; ++attempt) {
            x.tap({"Control_L", "Alt_L", "m"});
            started = ringcast.waitForLine(QStringLiteral("Animation started"), 200, from);
        }
        QVERIFY(started);
        QVERIFY(x.waitForOverlay(true));
        QVERIFY(testsupport::centredOn(x.findOverlay()->geometry, QPoint(400, 300), x.screenGeometry()));
        QVERIFY(ringcast.waitForLine(QStringLiteral("Animation finished"), 5000, from));
    }
    const QStringList lines = ringcast.lines();
    QCOMPARE(lines.filter(QStringLiteral("no SHAPE extension")).size(), 1);
    QVERIFY2(lines.filter(QStringLiteral("missing")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

QTEST_MAIN(NoShapeTest)
#include "tst_noshape.moc"
