#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <memory>

using testsupport::RingcastProcess;

// One running copy per X display, with the real binary: a second start does
// nothing, the claim goes with its owner however it ends, and other displays
// keep their own copies.
class SingleCopyTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void secondStartDoesNothing();
    void settingsAndHelpStillRun();
    void killedOwnerFreesTheDisplay();
    void simultaneousStartsLeaveOneCopy();
    void otherDisplayRunsItsOwnCopy();
    void otherScreenOfTheDisplayIsTaken_data();
    void otherScreenOfTheDisplayIsTaken();

private:
    testsupport::TempConfig config;
    xsupport::XConnection x;
};

static const QString kAlreadyRunning = QStringLiteral("Ringcast is already running on this display");

namespace {

std::unique_ptr<RingcastProcess> startRunning(const QStringList &env = {})
{
    auto process = std::make_unique<RingcastProcess>(QStringList(), env);
    if (!process->waitForLine("Ringcast started"))
        return nullptr;
    return process;
}

// A second start's whole output: the one line, and nothing of a normal start.
bool refusedQuietly(RingcastProcess &second)
{
    const QStringList lines = second.lines();
    return lines.count(kAlreadyRunning) == 1 && lines.filter("Ringcast started").isEmpty()
           && lines.filter("Global hotkey").isEmpty() && lines.filter("debug mode").isEmpty();
}

// An X server of the test's own, for as long as it lives.
class PrivateServer {
public:
    explicit PrivateServer(const QStringList &screens = {"640x480x24"})
    {
        QStringList args{"-noreset", "-nolisten", "tcp", "-displayfd", "1"};
        for (int i = 0; i < screens.size(); ++i)
            args << "-screen" << QString::number(i) << screens[i];
        server.start("Xvfb", args);
        if (server.waitForReadyRead(10000))
            name = ":" + QString::fromLatin1(server.readLine().trimmed());
    }
    ~PrivateServer()
    {
        server.terminate();
        server.waitForFinished(10000);
    }
    // ":N", empty when the server did not start.
    QString display() const { return name; }

private:
    QProcess server;
    QString name;
};

} // namespace

void SingleCopyTest::init()
{
    QVERIFY(x.ok());
}

void SingleCopyTest::secondStartDoesNothing()
{
    const QPoint left(400, 500), right(600, 500);
    x.movePointer(left.x(), left.y());
    const auto first = startRunning();
    QVERIFY(first);
    RingcastProcess second({"--debug"});
    QCOMPARE(second.waitForExit(), 0);
    QVERIFY2(refusedQuietly(second), qPrintable(second.lines().join('\n')));

    // Seven moves make one shake: one animation, in one overlay.
    x.shake(left, right, 7);
    QVERIFY(first->waitForLine("Animation started"));
    QVERIFY(x.waitForOverlay(true));
    int overlays = 0;
    for (const xsupport::WindowInfo &window : x.topLevelWindows())
        overlays += x.findOverlay() && window.id == x.findOverlay()->id;
    QCOMPARE(overlays, 1);
    QVERIFY(first->waitForLine("Animation finished"));
    QCOMPARE(first->countLines("Animation started"), 1);
    QCOMPARE(first->raw().state(), QProcess::Running);
}

void SingleCopyTest::settingsAndHelpStillRun()
{
    const auto first = startRunning();
    QVERIFY(first);
    RingcastProcess help({"--help"});
    QCOMPARE(help.waitForExit(), 0);
    QVERIFY(help.lines().contains("Usage:"));
    QVERIFY(!help.lines().contains(kAlreadyRunning));

    RingcastProcess settings({"--settings"});
    QVERIFY(settings.waitForLine("Opening settings in standalone mode"));
    QVERIFY(x.waitForWindow(QStringLiteral("Ringcast Settings")));
    QVERIFY(!settings.lines().contains(kAlreadyRunning));
}

void SingleCopyTest::killedOwnerFreesTheDisplay()
{
    auto first = startRunning();
    QVERIFY(first);
    first->raw().kill(); // SIGKILL: nothing of ours runs on the way out
    QCOMPARE(first->waitForExit(), RingcastProcess::kCrashed);
    const auto next = startRunning();
    QVERIFY(next);
    // The new copy holds the display in its turn.
    RingcastProcess another;
    QCOMPARE(another.waitForExit(), 0);
    QVERIFY(refusedQuietly(another));
}

void SingleCopyTest::simultaneousStartsLeaveOneCopy()
{
    std::vector<std::unique_ptr<RingcastProcess>> starts;
    for (int i = 0; i < 4; ++i)
        starts.push_back(std::make_unique<RingcastProcess>());
    int running = 0, refused = 0;
    for (auto &start : starts) {
        // A refused start exits at once; the copy that runs never does.
        const int status = start->waitForExit(3000);
        if (status == RingcastProcess::kTimedOut)
            running += start->waitForLine("Ringcast started") ? 1 : 0;
        else if (status == 0)
            refused += refusedQuietly(*start) ? 1 : 0;
    }
    QCOMPARE(running, 1);
    QCOMPARE(refused, 3);
}

void SingleCopyTest::otherDisplayRunsItsOwnCopy()
{
    const auto here = startRunning();
    QVERIFY(here);
    const PrivateServer server;
    QVERIFY(!server.display().isEmpty());
    const QString display = "DISPLAY=" + server.display();
    const auto there = startRunning({display});
    QVERIFY2(there, "refused on a display of its own");
    RingcastProcess secondThere(QStringList(), {display});
    QCOMPARE(secondThere.waitForExit(), 0);
    QVERIFY(refusedQuietly(secondThere));
    QCOMPARE(here->raw().state(), QProcess::Running);
}

void SingleCopyTest::otherScreenOfTheDisplayIsTaken_data()
{
    // The screens the two starts name, after the display's ":N".
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow(".0, then .1") << ".0" << ".1";
    QTest::newRow(".1, then .0") << ".1" << ".0";
    QTest::newRow("no screen named, then .1") << "" << ".1";
}

// One copy per display, not per X screen: a second one would play every
// shake twice and find the hotkey taken.
void SingleCopyTest::otherScreenOfTheDisplayIsTaken()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const PrivateServer server({"640x480x24", "800x600x24"});
    QVERIFY(!server.display().isEmpty());
    const auto running = startRunning({"DISPLAY=" + server.display() + first});
    QVERIFY(running);
    RingcastProcess another(QStringList(), {"DISPLAY=" + server.display() + second});
    QCOMPARE(another.waitForExit(), 0);
    QVERIFY2(refusedQuietly(another), qPrintable(another.lines().join('\n')));
    QCOMPARE(running->countLines("Global hotkey"), 0);
    QCOMPARE(running->raw().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(SingleCopyTest)
#include "tst_singlecopy.moc"
