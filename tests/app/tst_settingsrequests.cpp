#include "app/SettingsRequests.h"
#include "overlay/OverlayStarter.h"
#include "input/GlobalKeyHandler.h"
#include "overlay/Ringcast.h"
#include "settings/SettingsDialog.h"
#include "tests/support/DialogRows.h"
#include "tests/support/StoredKeys.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <functional>

// Settings requests of a running instance, in process: the modal run, the
// rereads after it, and the dialog built at the first request and refilled
// from the store at every one.
class SettingsRequestsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void rereadsOnlyAfterOk_data();
    void rereadsOnlyAfterOk();
    void requestWhileOpenOpensNothing();
    void dialogIsBuiltAtFirstRequest();
    void reopeningShowsTheStore();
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
void inOpenDialog(InstanceDialog *dialogs, std::function<void(QDialog *)> action)
{
    QTimer::singleShot(0, [dialogs, action] {
        QDialog *dialog = dialogs->current();
        QVERIFY(dialog && dialog->isVisible());
        action(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// A running instance as start-up builds it, minus the event loop.
struct Instance {
    Instance()
    {
        parts.add(&overlay, &Ringcast::setLook, &settings::Snapshot::look);
        parts.reread();
        connectSettingsRequests(&keyHandler, &dialog, &parts);
    }

    Ringcast overlay;
    GlobalKeyHandler keyHandler{new OverlayStarter(&overlay)};
    SettingsParts parts;
    InstanceDialog dialog;
};

// Parts that record each hand-over.
struct Recorder {
    Recorder() { parts.add([this](const settings::Snapshot &) { recorded << "overlay" << "key handler"; }); }
    SettingsParts parts;
    QStringList recorded;
};

// Installs the key handler as the application's filter while it lives.
struct FilterInstalled {
    explicit FilterInstalled(QObject *filter) : filter(filter) { qApp->installEventFilter(filter); }
    ~FilterInstalled() { qApp->removeEventFilter(filter); }
    QObject *filter;
};

int settingsDialogsAlive()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<SettingsDialog *>(widget) ? 1 : 0;
    return count;
}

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
    InstanceDialog dialog;
    Recorder parts;
    const QStringList &recorded = parts.recorded;
    const SettingsRequestHandler handler(&dialog, &parts.parts);
    inOpenDialog(&dialog, [&](QDialog *shown) {
        if (how == "Escape")
            QTest::keyClick(shown, Qt::Key_Escape);
        else
            buttonFor(shown, how)->click();
    });
    handler();
    QVERIFY(!dialog.current()->isVisible());
    QCOMPARE(recorded, rereads);
}

void SettingsRequestsTest::requestWhileOpenOpensNothing()
{
    InstanceDialog dialog;
    Recorder parts;
    const QStringList &recorded = parts.recorded;
    const SettingsRequestHandler handler(&dialog, &parts.parts);
    QStringList duringSecondRequest;
    QStringList loggedBySecondRequest;
    inOpenDialog(&dialog, [&](QDialog *shown) {
        // A nested modal run would block here until something closed it; Qt
        // refuses one with a warning.
        QTimer::singleShot(2000, shown, &QDialog::reject);
        const testsupport::LogCapture log;
        handler();
        loggedBySecondRequest = log.lines();
        duringSecondRequest = recorded;
        QVERIFY(shown->isVisible());
        QCOMPARE(dialog.current(), shown);
        buttonFor(shown, "OK")->click();
    });
    handler();
    QCOMPARE(duringSecondRequest, QStringList());
    QCOMPARE(loggedBySecondRequest, QStringList());
    QCOMPARE(recorded, (QStringList{"overlay", "key handler"}));
}

void SettingsRequestsTest::dialogIsBuiltAtFirstRequest()
{
    Instance instance;
    // Start-up builds no dialog: it would load fonts for nothing.
    QVERIFY(!instance.dialog.current());
    QCOMPARE(settingsDialogsAlive(), 0);

    QDialog *first = nullptr;
    inOpenDialog(&instance.dialog, [&](QDialog *shown) { first = shown; });
    emit instance.keyHandler.openSettings();
    QVERIFY(first);
    QDialog *second = nullptr;
    inOpenDialog(&instance.dialog, [&](QDialog *shown) { second = shown; });
    emit instance.keyHandler.openSettings();
    QCOMPARE(second, first);
    QCOMPARE(settingsDialogsAlive(), 1);
}

void SettingsRequestsTest::reopeningShowsTheStore()
{
    Instance instance;
    QCOMPARE(instance.overlay.effectiveRadius(), 150); // 100 px at 150 %

    inOpenDialog(&instance.dialog, [&](QDialog *shown) {
        spinBoxFor(shown, "Max Radius:")->setValue(300);
        buttonFor(shown, "Cancel")->click();
    });
    emit instance.keyHandler.openSettings();
    // Direct connection: the emission returns only once the dialog is closed.
    QVERIFY(!instance.dialog.current()->isVisible());
    QVERIFY(!QFile::exists(config.settingsPath()));
    QCOMPARE(instance.overlay.effectiveRadius(), 150);

    // Another process writes the store meanwhile: the next opening shows
    // what it saved, not the cancelled edit, and OK keeps the rest of it.
    config.write("[General]\nmaxRadius=20\ncolorMode=2\n");
    int shownAtReopening = 0;
    int colourAtReopening = -1;
    inOpenDialog(&instance.dialog, [&](QDialog *shown) {
        QSpinBox *maxRadius = spinBoxFor(shown, "Max Radius:");
        shownAtReopening = maxRadius->value();
        colourAtReopening = shownValue(editorFor(shown, "Ring Color:"));
        maxRadius->setValue(300);
        buttonFor(shown, "OK")->click();
    });
    emit instance.keyHandler.openSettings();
    QCOMPARE(shownAtReopening, 20);
    QCOMPARE(colourAtReopening, 2);
    QCOMPARE(generalKeys(config.read()).value("maxRadius"), QStringLiteral("300"));
    QCOMPARE(generalKeys(config.read()).value("colorMode"), QStringLiteral("2"));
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
        inOpenDialog(&instance.dialog, [&](QDialog *shown) { buttonFor(shown, button)->click(); });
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
    inOpenDialog(&instance.dialog, [&](QDialog *shown) {
        QTest::keyPress(shown, Qt::Key_Control);
        animating = instance.overlay.animating();
        QTest::keyRelease(shown, Qt::Key_Control);
        // A request typed into the open dialog opens nothing more.
        QTest::keyClick(shown, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        stillOpen = shown->isVisible();
    });
    emit instance.keyHandler.openSettings();
    QVERIFY(animating);
    QVERIFY(stillOpen);
}

void SettingsRequestsTest::disabledAnimationTakesEffectAtOnce()
{
    Instance instance;
    const FilterInstalled filter(&instance.keyHandler);
    inOpenDialog(&instance.dialog, [&](QDialog *shown) {
        qobject_cast<QCheckBox *>(editorFor(shown, "Enable Animation"))->setChecked(false);
        buttonFor(shown, "OK")->click();
    });
    emit instance.keyHandler.openSettings();
    QCOMPARE(generalKeys(config.read()).value("enableAnimation"), QStringLiteral("false"));

    testsupport::LogCapture log;
    instance.overlay.startAnimation(QPoint(64, 48));
    QVERIFY(!instance.overlay.animating());
    QVERIFY(!instance.overlay.isVisible());

    // The Ctrl trigger still reports itself; the overlay plays nothing.
    bool animating = true;
    inOpenDialog(&instance.dialog, [&](QDialog *shown) {
        QTest::keyClick(shown, Qt::Key_Control);
        animating = instance.overlay.animating();
    });
    emit instance.keyHandler.openSettings();
    QVERIFY(!animating);
    QCOMPARE(log.count("Animation disabled in settings"), 2);
    QCOMPARE(log.lines().filter("Ctrl key pressed at position:").size(), 1);
}

QTEST_MAIN(SettingsRequestsTest)
#include "tst_settingsrequests.moc"
