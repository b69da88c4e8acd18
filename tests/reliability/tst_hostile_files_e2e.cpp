/*
 * Runs each case of the hostile settings table through two processes in turn: a normal start,
 * which must leave the file untouched, and the settings dialog, confirmed with Return. The file is
 * installed under the user's or the system's configuration root, and both roots are passed on
 * through the environment. Afterwards the test reads the settings back in its own process to see
 * what the dialog saved.
 */
#include "HostileSettingsTable.h"
#include "Hotkey.h"
#include "SettingsStore.h"

#include <QElapsedTimer>
#include <QtTest>

using testsupport::RingcastProcess;

// The table of hostile settings files against the real binary: a normal
// start, then the standalone dialog's OK.
class HostileFilesEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void startsAndSaves_data();
    void startsAndSaves();
    void cleanupTestCase();

private:
    bool pressReturnInDialog();

    testsupport::TempConfig config;
    QTemporaryDir systemFolder;
    xsupport::XConnection x;
    qint64 slowestStartMs = 0;
};

void HostileFilesEndToEndTest::startsAndSaves_data()
{
    QTest::addColumn<int>("index");
    // Rows carry an index into the table, which the test builds again, so hostile::table() must
    // return the same order on both calls.
    const QVector<hostile::Case> cases = hostile::table();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

bool HostileFilesEndToEndTest::pressReturnInDialog()
{
    const auto window = x.waitForWindow(QStringLiteral("Ringcast Settings"));
    if (!window)
        return false;
    // No window manager: keys go to the window under the pointer.
    x.movePointer(window->geometry.left() + 3, window->geometry.center().y());
    x.tap({"Return"});
    return true;
}

void HostileFilesEndToEndTest::startsAndSaves()
{
    QFETCH(int, index);
    QVERIFY(x.ok());
    const hostile::Case c = hostile::table().at(index);
    // Drops the file name, then the 9 characters of "/Ringcast": "/tmp/a/Ringcast/f" gives
    // "/tmp/a". The settings folder must have that name.
    const QString userRoot = QFileInfo(config.settingsPath()).path().chopped(int(strlen("/Ringcast")));
    const hostile::Roots roots{userRoot, systemFolder.path()};
    const QStringList env{"XDG_CONFIG_DIRS=" + roots.system};
    // The children get the variable through env; this sets it for the test itself, whose Store
    // below must search the same system folder.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(roots.system));
    const QString path = hostile::pathFor(roots, c.scope);
    QVERIFY(hostile::install(c, roots));
    const QByteArray before = hostile::snapshot(path);

    {
        QElapsedTimer clock;
        clock.start();
        RingcastProcess process(QStringList(), env);
        // Measured, with a bound far above a normal start and far below a hang.
        QVERIFY2(process.waitForLine(QStringLiteral("Ringcast started"), 3000),
                 qPrintable(process.lines().join('\n')));
        slowestStartMs = qMax(slowestStartMs, clock.elapsed());
        QCOMPARE(process.raw().state(), QProcess::Running);
        QCOMPARE(hostile::snapshot(path), before);
    }

    RingcastProcess dialog({QStringLiteral("--settings")}, env);
    QVERIFY(pressReturnInDialog());
    QCOMPARE(dialog.waitForExit(), 0);
    const bool special = c.kind != hostile::Kind::Text;
    // A special file in the user's place must stay as it was and the failed save be reported,
    // though the dialog still exits with 0. One in the system folder does not block saving to the
    // user's own file.
    if (special && c.scope == hostile::Scope::User) {
        QCOMPARE(hostile::snapshot(path), before);
        QVERIFY(dialog.lines().contains(
            QStringLiteral("Could not save settings to \"%1\"").arg(config.settingsPath())));
    } else {
        // OK wrote what the dialog showed: the values as read.
        const settings::Store store;
        // The radius comes back limited to 10..500, so 9999 in the file is saved as 500 and -5 as
        // 10; the shake distance returns unchanged.
        QCOMPARE(store.read(settings::maxRadius), qBound(10, c.maxRadius, 500));
        QCOMPARE(store.read(settings::shakeDistance), c.shakeDistance);
    }
}

void HostileFilesEndToEndTest::cleanupTestCase()
{
    qInfo("slowest start to \"Ringcast started\": %lld ms", slowestStartMs);
}

QTEST_GUILESS_MAIN(HostileFilesEndToEndTest)
#include "tst_hostile_files_e2e.moc"
