#include "app/Startup.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsFile.h"
#include "tests/support/DialogRows.h"
#include "tests/support/StoredKeys.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>

// The normal start-up run in this process, counting the reads of the
// settings file: one at start, one for each save made elsewhere, and one
// for an OK in the running copy's own dialog (the save's own, under its
// lock): each part takes its settings from that one read, or from what the
// dialog saved.
class SettingsReadsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void oneReadPerChange();

private:
    testsupport::TempConfig config;
};

namespace {

QString userFile;
std::atomic<int> reads{0};

void countRead(const QString &path)
{
    if (path == userFile)
        ++reads;
}

struct Counts {
    int atStart = -1;
    int perExternalSave = -1;
    int perOk = -1;
};
Counts counts;

// Long enough for a save's report (200 ms after it) and what it sets off.
int settleMs()
{
    return testsupport::scaledTimeout(1000);
}

void later(int ms, std::function<void()> step)
{
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(step));
}

SettingsDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<SettingsDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// In the running copy's event loop: a save made elsewhere, then OK in the
// copy's own dialog, opened with Ctrl+Shift+S typed into a window of its
// process.
void drive(const testsupport::TempConfig *config)
{
    later(settleMs(), [config] {
        counts.atStart = reads.exchange(0);
        config->write("[General]\ncolorMode=0\n");
        later(settleMs(), [] {
            counts.perExternalSave = reads.exchange(0);
            auto *window = new QWidget;
            // Keys reach the key filter through the window that has the focus.
            // Its going is no last window closed.
            window->setAttribute(Qt::WA_QuitOnClose, false);
            window->show();
            if (!QTest::qWaitForWindowExposed(window))
                return QCoreApplication::exit(1);
            window->activateWindow();
            if (!QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); }))
                return QCoreApplication::exit(1);
            later(0, [] {
                SettingsDialog *dialog = openDialog();
                if (!dialog)
                    return QCoreApplication::exit(1);
                reads = 0;
                spinBoxFor(dialog, "Max Radius:")->setValue(300);
                buttonFor(dialog, "OK")->click();
            });
            QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            QCoreApplication::sendEvent(window->windowHandle(), &press); // returns once the dialog is closed
            delete window;
            later(settleMs(), [] {
                counts.perOk = reads.exchange(0);
                QCoreApplication::quit();
            });
        });
    });
}

} // namespace

void SettingsReadsTest::initTestCase()
{
    // As for the program's own runs: no session bus to launch.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    userFile = config.settingsPath();
    // A file, so that the first run's notice stays out of the way.
    config.write("[General]\n");
    settings::file::setReadHook(countRead);
    static const testsupport::TempConfig *own = &config;
    qAddPreRoutine([] { QMetaObject::invokeMethod(QCoreApplication::instance(), [] { drive(own); }, Qt::QueuedConnection); });
}

void SettingsReadsTest::oneReadPerChange()
{
    int argc = 1;
    char name[] = "ringcast";
    char *argv[] = {name, nullptr};
    QCOMPARE(runRingcast(argc, argv), 0);
    QCOMPARE(counts.atStart, 1);
    QCOMPARE(counts.perExternalSave, 1);
    QCOMPARE(counts.perOk, 1);
    QCOMPARE(generalKeys(config.read()).value("maxRadius"), QStringLiteral("300"));
}

QTEST_APPLESS_MAIN(SettingsReadsTest)
#include "tst_settingsreads.moc"
