#include "settings/IniText.h"
#include "settings/SaveLock.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("absent");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Everything in the settings folder but the settings file itself.
QStringList leftovers(const QString &settingsPath)
{
    QStringList names = QFileInfo(settingsPath).dir().entryList(QDir::Files | QDir::System | QDir::Hidden);
    names.removeAll(QFileInfo(settingsPath).fileName());
    return names;
}

// The other saver: a process of its own that holds the lock or saves.
class OtherSaver {
public:
    explicit OtherSaver(const QStringList &args)
    {
        process.start(QStringLiteral(SETTINGS_SAVER), args);
    }
    ~OtherSaver()
    {
        process.kill();
        process.waitForFinished();
    }
    bool ready()
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(testsupport::scaledTimeout(5000)))
                return false;
        return process.readLine() == "ready\n";
    }
    QProcess process;
};

bool saveMaxRadius(int value)
{
    settings::Store store;
    store.write(settings::maxRadius, value);
    return store.commit();
}

} // namespace

// Saves that meet other savers: locks left behind or held, and saves cut
// short at any point.
class SettingsSavesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void lockCases_data();
    void lockCases();
    void killedSavesLeaveNoLitter_data();
    void killedSavesLeaveNoLitter();
    void terminatedSavesLeaveNoLock();

private:
    QString lockPath() const { return config.settingsPath() + QStringLiteral(".lock"); }

    testsupport::TempConfig config;
    const QByteArray oldText = "; kept\n[General]\nmaxRadius=250\n[Other]\nx=1\n";
};

void SettingsSavesTest::init()
{
    QDir(QFileInfo(config.settingsPath()).path()).removeRecursively();
    writeFile(config.settingsPath(), oldText);
}

void SettingsSavesTest::lockCases_data()
{
    using settings::SaveLock;
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("atLeastMs"); // no sooner than this can the save end
    QTest::addColumn<int>("atMostMs");  // and no later than this, but for a slow machine
    const int unreadable = SaveLock::kUnreadableStaleMs - 100;
    const int waited = SaveLock::kWaitMs - 100;
    const int soon = SaveLock::kUnreadableStaleMs - 200;
    const int late = SaveLock::kWaitMs + 2000;
    QTest::newRow("empty lock an hour old") << "empty old" << true << 0 << soon;
    QTest::newRow("empty lock just made") << "empty" << true << unreadable << late;
    QTest::newRow("garbage lock just made") << "garbage" << true << unreadable << late;
    QTest::newRow("lock of an ended process") << "ended" << true << 0 << soon;
    QTest::newRow("live owner done within the wait") << "live 700" << true << 500 << late;
    QTest::newRow("live owner holding it longer") << "live 10000" << false << waited << late;
    QTest::newRow("live owner still making its lock") << "live empty" << false << waited << late;
    QTest::newRow("FIFO at the lock path") << "fifo" << false << 0 << soon;
    QTest::newRow("link to /dev/zero at the lock path") << "zero" << false << 0 << soon;
}

// Which save succeeds, and when: a lock whose owner cannot be read is
// stale after a second, a live owner is waited for, and anything but a
// regular file is never opened.
void SettingsSavesTest::lockCases()
{
    QFETCH(QString, lock);
    QFETCH(bool, saved);
    QFETCH(int, atLeastMs);
    QFETCH(int, atMostMs);
    std::unique_ptr<OtherSaver> other;
    if (lock.startsWith("empty")) {
        writeFile(lockPath(), {});
        if (lock == "empty old") {
            QFile file(lockPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
    } else if (lock == "garbage") {
        writeFile(lockPath(), "\x7f\x45\x4c\x46 not a lock\n");
    } else if (lock == "ended") {
        QProcess ended;
        ended.start(QStringLiteral("true"), QStringList());
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        writeFile(lockPath(), QByteArray::number(pid) + "\ntrue\n"
                                  + QSysInfo::machineHostName().toUtf8() + "\n");
    } else if (lock == "live empty") {
        other = std::make_unique<OtherSaver>(QStringList{"hold-empty", lockPath(), "10000"});
        QVERIFY(other->ready());
    } else if (lock.startsWith("live")) {
        other = std::make_unique<OtherSaver>(QStringList{"hold", lockPath(), lock.mid(5)});
        QVERIFY(other->ready());
    } else if (lock == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath()).constData(), 0644), 0);
    } else {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lockPath()));
    }
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(saveMaxRadius(320), saved);
    const qint64 ms = clock.elapsed();
    qInfo("%s after %lld ms", saved ? "saved" : "refused", ms);
    QVERIFY2(ms >= atLeastMs, qPrintable(QString::number(ms)));
    QVERIFY2(ms < testsupport::scaledTimeout(atMostMs), qPrintable(QString::number(ms)));
    if (saved) {
        QVERIFY(readFile(config.settingsPath()).contains("maxRadius=320\n"));
        QCOMPARE(leftovers(config.settingsPath()), QStringList());
    } else {
        QCOMPARE(readFile(config.settingsPath()), oldText);
        QVERIFY(QFileInfo(lockPath()).exists() || QFileInfo(lockPath()).isSymLink());
    }
}

void SettingsSavesTest::killedSavesLeaveNoLitter_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed until complete") << false;
    QTest::newRow("named from the start") << true;
}

// Another saver killed at random moments, so that the kills fall on every
// step of its saves: the file is always one whole version, and the next
// save leaves nothing of the killed one behind.
void SettingsSavesTest::killedSavesLeaveNoLitter()
{
    QFETCH(bool, named);
    // Long enough that a kill falls within a save more often than between two.
    const QByteArray base = oldText + "; " + QByteArray(300000, 'x') + "\n";
    writeFile(config.settingsPath(), base);
    const QSet<QByteArray> versions{base, settings::ini::withSettings(base, {{"maxRadius", "100"}}),
                                    settings::ini::withSettings(base, {{"maxRadius", "101"}})};
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const int kSignals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
    QMap<QString, int> found; // what each kill left behind
    const QString temporary = QStringLiteral("temporary file");
    // Two dozen kills, and with named files more until one fell on a write.
    int round = 0;
    for (; round < 24 || (named && !found.contains(temporary) && round < 96); ++round) {
        {
            OtherSaver other(named ? QStringList{"loop", "named"} : QStringList{"loop"});
            QVERIFY(other.ready());
            // Stretched with the saver under a sanitizer, so the kills still fall
            // on every step of its saves.
            QThread::usleep(random.bounded(2000u, unsigned(testsupport::scaledTimeout(60)) * 1000u));
            // A saver cleans up after the catchable ones, so only SIGKILL can
            // leave a named file: the extra rounds use it.
            const int signal = round < 24 ? kSignals[random.bounded(4)] : SIGKILL;
            ::kill(pid_t(other.process.processId()), signal);
            QVERIFY(other.process.waitForFinished());
        }
        QVERIFY2(versions.contains(readFile(config.settingsPath())), qPrintable(QString::number(seed)));
        for (const QString &name : leftovers(config.settingsPath()))
            ++found[name.contains(QStringLiteral(".save-")) ? temporary
                                                             : name.endsWith(QStringLiteral(".lock"))
                                                                   && QFileInfo(lockPath()).size() == 0
                                                                   ? QStringLiteral("empty lock")
                                                                   : name];
        QVERIFY(saveMaxRadius(100));
        QCOMPARE(leftovers(config.settingsPath()), QStringList());
        QVERIFY(versions.contains(readFile(config.settingsPath())));
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        qInfo("%s left by %d of %d kills", qPrintable(it.key()), it.value(), round);
    if (named)
        QVERIFY(found.contains(temporary)); // else the kills missed the writes
}

// SIGTERM and SIGINT end a saver as they fall: never with its lock left.
void SettingsSavesTest::terminatedSavesLeaveNoLock()
{
    const QByteArray base = oldText + "; " + QByteArray(1000000, 'x') + "\n";
    writeFile(config.settingsPath(), base);
    const QSet<QByteArray> versions{base, settings::ini::withSettings(base, {{"maxRadius", "100"}}),
                                    settings::ini::withSettings(base, {{"maxRadius", "101"}})};
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int round = 0; round < 30; ++round) {
        {
            OtherSaver other({"loop"});
            QVERIFY(other.ready());
            QThread::usleep(random.bounded(0u, 150000u));
            ::kill(pid_t(other.process.processId()), round % 2 ? SIGTERM : SIGINT);
            QVERIFY(other.process.waitForFinished());
        }
        QVERIFY2(versions.contains(readFile(config.settingsPath())), qPrintable(QString::number(seed)));
        QVERIFY2(!QFileInfo::exists(lockPath()), qPrintable(QString::number(seed) + " " + QString::fromLatin1(readFile(lockPath()).toPercentEncoding())));
    }
}

QTEST_GUILESS_MAIN(SettingsSavesTest)
#include "tst_settingssaves.moc"
