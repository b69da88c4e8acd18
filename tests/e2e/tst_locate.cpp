#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <memory>

using testsupport::RingcastProcess;

// "ringcast --locate" under Xvfb: handed to the copy running on the display,
// or played by the command itself when none is.
class LocateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void runningCopyPlaysAtThePointer();
    void withoutACopyPlaysOnceItself();
    void oneShotLeavesTheDisplayUnclaimed();
    void followsEnableAnimation_data();
    void followsEnableAnimation();
    void requestLoadsNoQt();
    void withoutACopyTheProgramKeepsTheCommand_data();
    void withoutACopyTheProgramKeepsTheCommand();

private:
    testsupport::TempConfig config;
    xsupport::XConnection x;
};

namespace {

const QString kStarted = "Animation started at position:";
const QString kFinished = "Animation finished";

QString startLine(const QPoint &p)
{
    return QString("Animation started at position: QPoint(%1,%2) effect:").arg(p.x()).arg(p.y());
}

std::unique_ptr<RingcastProcess> runningCopy()
{
    auto copy = std::make_unique<RingcastProcess>();
    return copy->waitForLine("Ringcast started") ? std::move(copy) : nullptr;
}

// What /proc has of a process: its command line or environment, one entry
// per item.
QStringList procList(qint64 pid, const char *what)
{
    QFile file(QString("/proc/%1/%2").arg(pid).arg(what));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> raw = file.readAll().split('\0');
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    QStringList items;
    for (const QByteArray &item : raw)
        items << QString::fromLocal8Bit(item);
    return items;
}

} // namespace

void LocateTest::initTestCase()
{
    QVERIFY(x.ok());
}

void LocateTest::cleanup()
{
    config.remove();
}

void LocateTest::runningCopyPlaysAtThePointer()
{
    auto copy = runningCopy();
    QVERIFY(copy);
    for (const QPoint &pointer : {QPoint(321, 123), QPoint(900, 700)}) {
        x.movePointer(pointer.x(), pointer.y());
        const int from = copy->lines().size();
        RingcastProcess locate({"--locate"});
        QCOMPARE(locate.waitForExit(), 0);
        // Back before the copy's animation is over: it has not even ended.
        QVERIFY(!copy->lines().mid(from).contains(kFinished));
        QVERIFY(copy->waitForLine(startLine(pointer), 5000, from));
        QVERIFY(x.waitForOverlay(true));
        QVERIFY(copy->waitForLine(kFinished, 5000, from));
        QCOMPARE(copy->lines().mid(from).filter(kStarted).size(), 1);
        QVERIFY2(locate.lines().isEmpty(), qPrintable(locate.lines().join('\n')));
    }
}

void LocateTest::withoutACopyPlaysOnceItself()
{
    const QPoint pointer(444, 333);
    x.movePointer(pointer.x(), pointer.y());
    RingcastProcess locate({"--locate"});
    QVERIFY(locate.waitForLine(startLine(pointer)));
    QVERIFY(x.waitForOverlay(true));
    QVERIFY(locate.waitForLine(kFinished));
    QCOMPARE(locate.waitForExit(), 0);
    QCOMPARE(locate.lines().filter(kStarted).size(), 1);
    QVERIFY(!x.findOverlay());
}

void LocateTest::oneShotLeavesTheDisplayUnclaimed()
{
    // Slow rings: some 16 s of animation, with a normal start in between.
    config.write("[General]\nmaxRadius=500\nsizeMultiplierPercent=200\nanimationSpeed=1\n");
    RingcastProcess locate({"--locate"});
    QVERIFY(locate.waitForLine(kStarted));
    auto copy = runningCopy();
    QVERIFY2(copy, "a normal start runs beside the one-shot play");
    QCOMPARE(copy->countLines("Ringcast is already running on this display"), 0);
    // And a second --locate goes to that copy.
    const QPoint pointer(500, 400);
    x.movePointer(pointer.x(), pointer.y());
    RingcastProcess second({"--locate"});
    QCOMPARE(second.waitForExit(), 0);
    QVERIFY(copy->waitForLine(startLine(pointer)));
    QCOMPARE(locate.raw().state(), QProcess::Running);
}

void LocateTest::followsEnableAnimation_data()
{
    QTest::addColumn<bool>("withCopy");
    QTest::newRow("a running copy") << true;
    QTest::newRow("no copy") << false;
}

void LocateTest::followsEnableAnimation()
{
    QFETCH(bool, withCopy);
    config.write("[General]\nenableAnimation=false\n");
    std::unique_ptr<RingcastProcess> copy;
    if (withCopy)
        QVERIFY(copy = runningCopy());
    RingcastProcess locate({"--locate"});
    QCOMPARE(locate.waitForExit(), 0);
    RingcastProcess &player = withCopy ? *copy : locate;
    QVERIFY(player.waitForLine("Animation disabled in settings"));
    QCOMPARE(player.countLines(kStarted), 0);
    QVERIFY(!x.waitForOverlay(true, 500));
}

// The request to a running copy maps libc and libxcb, not Qt: the dynamic
// loader's own account of every library it loads, through an exec too.
void LocateTest::requestLoadsNoQt()
{
    auto copy = runningCopy();
    QVERIFY(copy);
    const QPoint pointer(250, 260);
    x.movePointer(pointer.x(), pointer.y());
    RingcastProcess locate({"--locate"}, {"LD_DEBUG=libs"});
    QCOMPARE(locate.waitForExit(), 0);
    QVERIFY(copy->waitForLine(startLine(pointer)));
    const QStringList loaded = locate.lines().filter("calling init:");
    QVERIFY2(!loaded.filter("libxcb.so").isEmpty(), qPrintable(locate.lines().join('\n')));
    QVERIFY2(locate.lines().filter("libQt5").isEmpty(), qPrintable(loaded.join('\n')));
}

void LocateTest::withoutACopyTheProgramKeepsTheCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("--locate") << QStringList{"--locate"};
    QTest::newRow("more arguments") << QStringList{"--debug", "--locate", "an argument", ""};
}

// With no copy to ask, the launcher becomes the program in the same process,
// with the same command line and environment, and that plays once.
void LocateTest::withoutACopyTheProgramKeepsTheCommand()
{
    QFETCH(QStringList, args);
    // Slow rings: time to read the process while it plays.
    config.write("[General]\nmaxRadius=500\nsizeMultiplierPercent=200\nanimationSpeed=1\n");
    const QPoint pointer(420, 310);
    x.movePointer(pointer.x(), pointer.y());
    RingcastProcess locate(args, {"RINGCAST_TEST_MARK=kept as it was"});
    QVERIFY(locate.waitForLine(startLine(pointer)));
    const QFileInfo program(QFileInfo(QString("/proc/%1/exe").arg(locate.pid())).symLinkTarget());
    QVERIFY2(program.filePath() != QFileInfo(testsupport::ringcastBinary()).canonicalFilePath(),
             "the program runs in the launcher's place");
    QCOMPARE(program.fileName(), QString("ringcast"));
    const QStringList command = procList(locate.pid(), "cmdline");
    QVERIFY2(command == QStringList{testsupport::ringcastBinary()} + args, qPrintable(command.join("|")));
    QVERIFY(procList(locate.pid(), "environ").contains("RINGCAST_TEST_MARK=kept as it was"));
    QVERIFY(x.waitForOverlay(true));
    locate.raw().terminate();
}

QTEST_GUILESS_MAIN(LocateTest)
#include "tst_locate.moc"
