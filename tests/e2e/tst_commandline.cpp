/*
 * Runs the real binary with varied arguments and environments and checks its exit code, its output
 * and how far it gets in starting up. Tests that compare whole streams or need the two apart use a
 * plain QProcess, some through runBare(); the others follow the program's lines through
 * RingcastProcess. Each _data() slot supplies the rows for the test slot of the same name. Options
 * are taken to decide by their order, so several rows differ only in that.
 */
#include "tests/support/TestSupport.h"

#include <QtTest>

using testsupport::RingcastProcess;

// The real binary's command line: refusal without a display, usage, option scan.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void refusesWithoutDisplay_data();
    void refusesWithoutDisplay();
    void emptyDisplayIsNotRefused();
    void refusesUnreachableDisplay_data();
    void refusesUnreachableDisplay();
    void helpPrintsUsage();
    void firstOfSettingsOrHelpDecides();
    void normalModeIgnoresStrayArguments_data();
    void normalModeIgnoresStrayArguments();
    void versionNeedsNoDisplay_data();
    void versionNeedsNoDisplay();
    void laterVersionDoesNotDecide();

private:
    testsupport::TempConfig config;
};

static const QByteArray kRefusal =
    "No graphical display found (DISPLAY or WAYLAND_DISPLAY unset). Exiting.";

void CommandLineTest::refusesWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    // The refusal comes before the options count: even --help, which needs no window, gets the
    // same two lines.
    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("--settings") << QStringList{"--settings"};
    QTest::newRow("--locate") << QStringList{"--locate"};
}

namespace {

// A start of the binary with the environment changed by `set` ("NAME=value")
// and `unset`, its message log marked "W:" for warnings.
struct BareRun {
    // The defaults describe a run that did not finish in time. They match no expected result, so a
    // hanging binary fails the first comparison.
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out, err;
};

BareRun runBare(const QStringList &args, const QStringList &set, const QStringList &unset = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removal comes first, so a name given in both lists ends up set.
    for (const QString &name : unset)
        env.remove(name);
    // Splits at the first "=" only: "A=b=c" sets A to "b=c", and "DISPLAY=" sets an empty value,
    // which is not the same as removing the name.
    for (const QString &entry : set)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    // The prefix goes on whatever passes through Qt's message log, which tells those lines from
    // text written straight to standard error.
    env.insert("QT_MESSAGE_PATTERN", "W:%{message}");
    process.setProcessEnvironment(env);
    process.start(testsupport::ringcastBinary(), args);
    BareRun run;
    if (!process.waitForFinished(5000))
        return run;
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A display name with no server behind it.
QString displayWithoutServer()
{
    // Display N of a local X server listens on the socket X<N> in this folder. If X500 exists and
    // X501 does not, the result is ":501".
    int number = 500;
    while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    return QString(":%1").arg(number);
}

} // namespace

void CommandLineTest::refusesWithoutDisplay()
{
    QFETCH(QStringList, args);
    const BareRun run = runBare(args, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    // The raw line first, then the same text as a warning; no usage text.
    QCOMPARE(run.err, kRefusal + "\nW:" + kRefusal + "\n");
}

void CommandLineTest::emptyDisplayIsNotRefused()
{
    // Presence is what counts: an empty DISPLAY passes the check, so Qt is
    // reached; the offscreen platform lets the usage run to completion.
    RingcastProcess process({"--help"}, {"DISPLAY=", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen"});
    // Exit code 0 sets this run apart from the refusals, which end with 1.
    QCOMPARE(process.waitForExit(), 0);
    QVERIFY(!process.lines().join('\n').contains(QString::fromLatin1(kRefusal)));
    QVERIFY(process.lines().contains("Usage:"));
}

void CommandLineTest::refusesUnreachableDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("display");
    // Looked up once, so the four rows that use it share one display name.
    const QString nowhere = displayWithoutServer();
    QTest::newRow("no server") << QStringList() << nowhere;
    QTest::newRow("no server, --debug") << QStringList{"--debug"} << nowhere;
    QTest::newRow("no server, --help") << QStringList{"--help"} << nowhere;
    QTest::newRow("no server, --settings") << QStringList{"--settings"} << nowhere;
    // Reaches the running server but asks for screen 7: with DISPLAY at ":99" the name becomes
    // ":99.7".
    QTest::newRow("a screen the server lacks") << QStringList() << qEnvironmentVariable("DISPLAY") + ".7";
    QTest::newRow("not a display name") << QStringList{"--help"} << "no-such-host-or-name";
    // The counterpart of emptyDisplayIsNotRefused(): the empty name passes the presence check
    // there under the offscreen platform, but cannot be connected to here.
    QTest::newRow("empty, with Qt's default platform") << QStringList{"--help"} << "";
}

// Refused before Qt, which would abort: the same two lines as without a
// display, naming the display. The check is the X platform's, so Wayland
// and the offscreen platform are not asked.
void CommandLineTest::refusesUnreachableDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, display);
    // QT_QPA_PLATFORM is removed because a value inherited from the test's own environment, such
    // as offscreen, would bypass the check under test.
    const BareRun run = runBare(args, {"DISPLAY=" + display}, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    // Expected twice below, once raw and once with the "W:" mark. An empty name shows up as a pair
    // of quotes with nothing between them.
    const QByteArray line = "Cannot connect to the X display \"" + display.toLocal8Bit() + "\" named by DISPLAY. Exiting.";
    QCOMPARE(run.err, line + "\nW:" + line + "\n");

    // The same unusable display again, now with the offscreen platform: the usage appears and the
    // exit code is 0, so the platform makes the difference and not the name.
    const BareRun offscreen = runBare({"--help"}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=offscreen"});
    QCOMPARE(offscreen.exitCode, 0);
    QVERIFY(offscreen.err.contains("W:Usage:"));
}

void CommandLineTest::helpPrintsUsage()
{
    QProcess process;
    // --debug follows --help, which must win: the checks at the end look for neither the debug
    // line nor a start.
    process.start(testsupport::ringcastBinary(), {"--help", "--debug"});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QList<QByteArray> lines = process.readAllStandardError().split('\n');
    const QList<QByteArray> usage{"Usage:",
                                  "  ./ringcast          # Normal mode",
                                  "  ./ringcast --debug  # Debug mode",
                                  "  ./ringcast --settings # Open settings",
                                  "  ./ringcast --help   # Show help",
                                  "  ./ringcast --locate # Play the animation at the pointer",
                                  "  ./ringcast --version # Show the version"};
    // Other lines may come before the usage, so its place is searched for and the block compared
    // from there.
    const int first = lines.indexOf("Usage:");
    QVERIFY(first >= 0);
    // Every option, and nothing else: the next line is not one.
    QCOMPARE(lines.mid(first, usage.size()), usage);
    // value() gives an empty array past the end of the list, so usage text that ends the output
    // passes too.
    QVERIFY(!lines.value(first + usage.size()).startsWith("  ./ringcast"));
    QVERIFY(!lines.contains("Running in debug mode"));
    QVERIFY(!lines.contains("Ringcast started"));
}

void CommandLineTest::firstOfSettingsOrHelpDecides()
{
    RingcastProcess help({"--help", "--settings"});
    QCOMPARE(help.waitForExit(), 0);
    QVERIFY(help.lines().contains("Usage:"));

    // --debug comes first but does not decide. --settings is then met before --help, so the dialog
    // opens, without usage or debug line.
    RingcastProcess settings({"--debug", "--settings", "--help"});
    QVERIFY(settings.waitForLine("Opening settings in standalone mode"));
    QVERIFY(!settings.lines().contains("Usage:"));
    QVERIFY(!settings.lines().contains("Running in debug mode"));
}

void CommandLineTest::normalModeIgnoresStrayArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("debugLines");
    QTest::newRow("none") << QStringList() << 0;
    // The option given twice still makes a single debug line, and the stray word changes nothing.
    QTest::newRow("debug twice and a stray word") << QStringList{"--debug", "--debug", "stray"} << 1;
    // Each word differs from a real option in case, dashes or an added value. Only the exact
    // spelling counts, so the program starts normally with no debug line.
    QTest::newRow("near misses")
        << QStringList{"--Help", "-help", "--help=1", "help", "--SETTINGS", "-settings", "--settings=x",
                       "settings", "--Debug", "-debug", "--debug=1", "debug"}
        << 0;
}

void CommandLineTest::normalModeIgnoresStrayArguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, debugLines);
    RingcastProcess process(args);
    QVERIFY(process.waitForLine("Ringcast started"));
    QCOMPARE(process.countLines("Running in debug mode"), debugLines);
    QVERIFY(!process.lines().contains("Usage:"));
    // Still running: none of the words made the program print something and leave.
    QCOMPARE(process.raw().state(), QProcess::Running);
}

void CommandLineTest::versionNeedsNoDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withDisplay");
    QTest::newRow("with a display") << QStringList{"--version"} << true;
    QTest::newRow("without a display") << QStringList{"--version"} << false;
    // --version wins over the later --help and --settings, and the --debug before it leaves no
    // trace, since standard error must be empty.
    QTest::newRow("first of the deciding options") << QStringList{"--debug", "--version", "--help", "--settings"}
                                                   << true;
}

void CommandLineTest::versionNeedsNoDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withDisplay);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!withDisplay) {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
    }
    process.setProcessEnvironment(env);
    process.start(testsupport::ringcastBinary(), args);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The literals and the macro join at compile time: a version of "1.2" would give "ringcast
    // 1.2" and a newline. The whole stream is compared, so one extra line fails the test.
    QCOMPARE(process.readAllStandardOutput(), QByteArray("ringcast " RINGCAST_VERSION "\n"));
    // Without a display this also proves that the refusal was not printed.
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void CommandLineTest::laterVersionDoesNotDecide()
{
    // "--help" and "--settings" keep their rule: the first of them decides.
    RingcastProcess help({"--help", "--version"});
    QCOMPARE(help.waitForExit(), 0);
    QVERIFY(help.lines().contains("Usage:"));
    // Usage alone is not enough; the version line must be absent, or both options would have
    // acted.
    QVERIFY(!help.lines().contains(QStringLiteral("ringcast " RINGCAST_VERSION)));
}

// Runs under a QCoreApplication, so the test itself needs no display; only the binary's
// environment decides.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
