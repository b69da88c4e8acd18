#include "overlay/OverlayStarter.h"
#include "overlay/Ringcast.h"
#include "tests/support/TestSupport.h"
#include "x11overlay/X11Presenter.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <climits>

// Positions from anywhere, another client's forged ones included: the
// overlay's arithmetic never overflows (the sanitized build reports it), and
// the starter keeps the overlay on a monitor.
class FarPositionsTest : public QObject {
    Q_OBJECT

private slots:
    void startsOnAScreen_data();
    void startsOnAScreen();

private:
    testsupport::TempConfig config;
};

void FarPositionsTest::startsOnAScreen_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::newRow("INT_MIN") << QPoint(INT_MIN, INT_MIN);
    QTest::newRow("INT_MAX") << QPoint(INT_MAX, INT_MAX);
    QTest::newRow("mixed") << QPoint(INT_MAX, INT_MIN);
    QTest::newRow("far off") << QPoint(-5000000, 7000000);
}

void FarPositionsTest::startsOnAScreen()
{
    QFETCH(QPoint, position);
    Ringcast overlay(X11Presenter::factory());
    auto *starter = new OverlayStarter(&overlay);
    overlay.startAnimation(position);
    QVERIFY(overlay.animating());
    starter->start({position, 0});
    QVERIFY(overlay.animating());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(screen.intersects(overlay.geometry()), qPrintable(QString("%1,%2").arg(overlay.x()).arg(overlay.y())));
}

QTEST_MAIN(FarPositionsTest)
#include "tst_farpositions.moc"
