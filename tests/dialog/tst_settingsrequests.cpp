#include "DialogRows.h"
#include "GlobalKeyHandler.h"
#include "Ringcast.h"
#include "SettingsDialog.h"
#include "SettingsRequests.h"
#include "StoredKeys.h"
#include "TestSupport.h"

#include <QtTest>

#include <functional>

// Settings requests of a running instance, in process: the modal run, the
// rereads after it, and the dialog kept between openings.
class SettingsRequestsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void rereadsOnlyAfterOk_data();
    void rereadsOnlyAfterOk();
    void requestWhileOpenOpensNothing();
    void editsSurviveBetweenOpenings();
    void closingDialogKeepsProgramRunning_data();
    void closingDialogKeepsProgramRunning();
    void ctrlInOpenDialogStartsAnimation();
    void disabledAnimationTakesEffectAtOnce();

private:
    testsupport::TempConfig config;
};

namespace {

// Runs `action` once the dialog's modal run has shown it. Whatever the
// action does, the dialog is closed afterwards so no run can hang the test.
void inOpenDialog(QDialog *dialog, std::function<void()> action)
{
    QTimer::singleShot(0, dialog, [dialog, action] {
        QVERIFY(dialog->isVisible());
        action();
        if (dialog->isVisible())
            dialog->reject();
    });
}

// A running instance as start-up builds it, minus the event loop.
struct Instance {
    Instance() { connectSettingsRequests(&keyHandler, &dialog, &overlay); }

    Ringcast overlay;
    GlobalKeyHandler keyHandler{&overlay};
    SettingsDialog dialog;
};

// Installs the key handler as the application's filter while it lives.
struct FilterInstalled {
    explicit FilterInstalled(QObject *filter) : filter(filter) { qApp->installEventFilter(filter); }
    ~FilterInstalled() { qApp->removeEventFilter(filter); }
    QObject *filter;
};

} // namespace

void SettingsRequestsTest::init()
{
    config.remove();
}

void SettingsRequestsTest::rereadsOnlyAfterOk_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("rereads");
    QTest::newRow("OK") << "OK" << QStringList{"overlay", "key handler"};
    QTest::newRow("Cancel") << "Cancel" << QStringList();
    QTest::newRow("Escape") << "Escape" << QStringList();
}

void SettingsRequestsTest::rereadsOnlyAfterOk()
{
    QFETCH(QString, how);
    QFETCH(QStringList, rereads);
    SettingsDialog dialog;
    QStringList recorded;
    const SettingsRequestHandler handler(&dialog, [&] { recorded << "overlay"; },
                                         [&] { recorded << "key handler"; });
    inOpenDialog(&dialog, [&] {
        if (how == "Escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            buttonFor(&dialog, how)->click();
    });
    handler();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(recorded, rereads);
}

void SettingsRequestsTest::requestWhileOpenOpensNothing()
{
    SettingsDialog dialog;
    QStringList recorded;
    const SettingsRequestHandler handler(&dialog, [&] { recorded << "overlay"; },
                                         [&] { recorded << "key handler"; });
    QStringList duringSecondRequest;
    QStringList loggedBySecondRequest;
    inOpenDialog(&dialog, [&] {
        // A nested modal run would block here until something closed it; Qt
        // refuses one with a warning.
        QTimer::singleShot(2000, &dialog, &QDialog::reject);
        const testsupport::LogCapture log;
        handler();
        loggedBySecondRequest = log.lines();
        duringSecondRequest = recorded;
        QVERIFY(dialog.isVisible());
        buttonFor(&dialog, "OK")->click();
    });
    handler();
    QCOMPARE(duringSecondRequest, QStringList());
    QCOMPARE(loggedBySecondRequest, QStringList());
    QCOMPARE(recorded, (QStringList{"overlay", "key handler"}));
}

void SettingsRequestsTest::editsSurviveBetweenOpenings()
{
    Instance instance;
    QSpinBox *maxRadius = spinBoxFor(&instance.dialog, "Max Radius:");
    QCOMPARE(instance.overlay.effectiveRadius(), 150); // 100 px at 150 %

    inOpenDialog(&instance.dialog, [&] {
        maxRadius->setValue(300);
        buttonFor(&instance.dialog, "Cancel")->click();
    });
    emit instance.keyHandler.openSettings();
    // Direct connection: the emission returns only once the dialog is closed.
    QVERIFY(!instance.dialog.isVisible());
    QVERIFY(!QFile::exists(config.settingsPath()));
    QCOMPARE(instance.overlay.effectiveRadius(), 150);

    // Another process writes the store meanwhile; the open dialog is not refilled.
    config.write("[General]\nmaxRadius=20\n");
    int shownAtReopening = 0;
    inOpenDialog(&instance.dialog, [&] {
        shownAtReopening = maxRadius->value();
        buttonFor(&instance.dialog, "OK")->click();
    });
    emit instance.keyHandler.openSettings();
    QCOMPARE(shownAtReopening, 300);
    QCOMPARE(generalKeys(config.read()).value("maxRadius"), QStringLiteral("300"));
    QCOMPARE(instance.overlay.effectiveRadius(), 450);
}

void SettingsRequestsTest::closingDialogKeepsProgramRunning_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("OK") << "OK";
    QTest::newRow("Cancel") << "Cancel";
}

void SettingsRequestsTest::closingDialogKeepsProgramRunning()
{
    QFETCH(QString, button);
    Instance instance;
    QTimer::singleShot(0, &instance.keyHandler, [&] {
        inOpenDialog(&instance.dialog, [&] { buttonFor(&instance.dialog, button)->click(); });
        emit instance.keyHandler.openSettings();
        QTimer::singleShot(100, [] { qApp->exit(42); });
    });
    // With the overlay hidden the closed dialog was the last window; the
    // loop must still run until it is told to stop.
    QCOMPARE(qApp->exec(), 42);
}

void SettingsRequestsTest::ctrlInOpenDialogStartsAnimation()
{
    Instance instance;
    const FilterInstalled filter(&instance.keyHandler);
    bool animating = false;
    bool stillOpen = false;
    inOpenDialog(&instance.dialog, [&] {
        QTest::keyPress(&instance.dialog, Qt::Key_Control);
        animating = instance.overlay.animating();
        QTest::keyRelease(&instance.dialog, Qt::Key_Control);
        // A request typed into the open dialog opens nothing more.
        QTest::keyClick(&instance.dialog, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        stillOpen = instance.dialog.isVisible();
    });
    emit instance.keyHandler.openSettings();
    QVERIFY(animating);
    QVERIFY(stillOpen);
}

void SettingsRequestsTest::disabledAnimationTakesEffectAtOnce()
{
    Instance instance;
    const FilterInstalled filter(&instance.keyHandler);
    inOpenDialog(&instance.dialog, [&] {
        qobject_cast<QCheckBox *>(editorFor(&instance.dialog, "Enable Animation"))->setChecked(false);
        buttonFor(&instance.dialog, "OK")->click();
    });
    emit instance.keyHandler.openSettings();
    QCOMPARE(generalKeys(config.read()).value("enableAnimation"), QStringLiteral("false"));

    testsupport::LogCapture log;
    instance.overlay.startAnimation(QPoint(64, 48));
    QVERIFY(!instance.overlay.animating());
    QVERIFY(!instance.overlay.isVisible());

    // The Ctrl trigger still reports itself; the overlay plays nothing.
    bool animating = true;
    inOpenDialog(&instance.dialog, [&] {
        QTest::keyClick(&instance.dialog, Qt::Key_Control);
        animating = instance.overlay.animating();
    });
    emit instance.keyHandler.openSettings();
    QVERIFY(!animating);
    QCOMPARE(log.count("Animation disabled in settings"), 2);
    QCOMPARE(log.lines().filter("Ctrl key pressed at position:").size(), 1);
}

QTEST_MAIN(SettingsRequestsTest)
#include "tst_settingsrequests.moc"
