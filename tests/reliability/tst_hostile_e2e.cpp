/*
 * Picks a few seeds out of a range of generated settings files, installs each file and runs the
 * real program on it. The data function chooses the seeds, and the test rebuilds the same file
 * from its seed, so a row carries just a number. The program is started and triggered through the
 * X connection, then watched until its last animation finishes.
 */
#include "tests/reliability/HostileSettings.h"
#include "tests/reliability/Hotkey.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
constexpr quint32 kFirstSeed = 1;
constexpr quint32 kFiles = 600;
constexpr quint32 kEvery = 50;
const QString kStarted = QStringLiteral("Animation started");
const QString kDisabled = QStringLiteral("Animation disabled in settings");
} // namespace

// A sample of the damaged settings files against the real binary: it starts,
// answers Ctrl+Alt+M, and the animation ends and hides within its bound.
class HostileEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void sampleStartsAndEnds_data();
    void sampleStartsAndEnds();
    void cleanupTestCase();

private:
    testsupport::TempConfig config;
    xsupport::XConnection x;
    qint64 longestMs = 0;
};

void HostileEndToEndTest::sampleStartsAndEnds_data()
{
    QTest::addColumn<quint32>("seed");
    bool folder = false;
    for (quint32 seed = kFirstSeed; seed < kFirstSeed + kFiles; ++seed) {
        const bool isFolder = hostile::make(seed).directory;
        // Takes seeds 1, 51, 101 up to 551, twelve rows, and adds the first seed that yields a
        // folder if it is not among them, so that this form is tested whenever the range holds
        // one.
        if ((seed - kFirstSeed) % kEvery == 0 || (isFolder && !folder))
            QTest::addRow("seed %u", seed) << seed;
        folder = folder || isFolder;
    }
}

void HostileEndToEndTest::sampleStartsAndEnds()
{
    QFETCH(quint32, seed);
    QVERIFY(x.ok());
    hostile::install(hostile::make(seed), config.settingsPath());
    // Either answer shows that the program runs and hears the hotkey.
    auto process = startListening(x, QStringLiteral("Animation "));
    QVERIFY(process);
    QElapsedTimer clock;
    clock.start();
    const int bound = hostile::kMaxTicks * 16 * 2 + 5000;
    QVERIFY2(waitForLastFinish(x, *process, bound), qPrintable(process->lines().join('\n')));
    // Counted from the answer to the hotkey, so the program's start is not included.
    longestMs = qMax(longestMs, clock.elapsed());
    QCOMPARE(process->raw().state(), QProcess::Running);
}

void HostileEndToEndTest::cleanupTestCase()
{
    qInfo("longest animation of the sample: %lld ms", longestMs);
}

QTEST_GUILESS_MAIN(HostileEndToEndTest)
#include "tst_hostile_e2e.moc"
