/*
 * Checks how MotionPreference learns that the desktop wants less motion: from KDE's kdeglobals,
 * from the desktop portal over D-Bus and from GNOME's key in gsettings. The run starts a D-Bus
 * daemon of its own and puts a fake portal on it, so the user's session bus plays no part. The
 * kdeglobals file is read at each question, while the other two answers arrive later, so their
 * tests poll with the event loop running. The tests share one configuration folder and one bus, so
 * what one of them leaves behind could answer for the next.
 */
#include "desktop/MotionPreference.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// %1 becomes the folder in which the daemon picks a socket name, so the full address is known only
// once the daemon prints it. The policy lets a client own whatever name it likes, which the fake
// portal needs.
constexpr char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

} // namespace

// A stand-in for the desktop portal's settings: reduced-motion as set.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Unsigned, so that it travels as D-Bus type u. In the tests 1 asks for less motion and 0 does
    // not.
    uint reducedMotion = 0;

public slots:
    // Qt exports the slot under its C++ name and derives the D-Bus signature from its types, two
    // strings in and a variant out, so neither can change freely.
    QDBusVariant ReadOne(const QString &space, const QString &key)
    {
        if (space == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("reduced-motion"))
            return QDBusVariant(reducedMotion);
        return QDBusVariant(QVariant());
    }
};

// The desktop's word on motion, from each source the program reads.
class MotionPreferenceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void kdeglobalsText_data();
    void kdeglobalsText();
    void kdeglobalsFileAsksForLess();
    void portalAnswersAndChanges();
    void gnomeKeyWhereTheSchemaIs();

private:
    QString configHome() const { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

    QTemporaryDir busDir;
    QProcess daemon;
    FakePortal portal;
};

// A private session bus for the whole run, before anything connects to one.
void MotionPreferenceTest::initTestCase()
{
    QDir().mkpath(configHome());
    QFile config(busDir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QString::fromLatin1(kBusConfig).arg(busDir.path()).toUtf8());
    // Flushes the text, which the daemon reads as it starts.
    config.close();
    // Without forking, the daemon stays this QProcess's child, which terminate() can reach. The 1
    // sends the address to standard output, where it is read below.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                 QStringLiteral("--config-file=") + config.fileName()});
    QVERIFY(daemon.waitForStarted() && daemon.waitForReadyRead(testsupport::scaledTimeout(5000)));
    // Qt opens the session bus once and keeps the connection, so a later change would have no
    // effect. Trimming takes off the line end, which is no part of the address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    // No gsettings answer unless a test sets one.
    qputenv("GSETTINGS_BACKEND", "memory");
}

void MotionPreferenceTest::cleanupTestCase()
{
    daemon.terminate();
    daemon.waitForFinished(3000);
}

void MotionPreferenceTest::kdeglobalsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("answer"); // -1: says nothing
    QTest::newRow("no animations") << QByteArray("[KDE]\nAnimationDurationFactor=0\n") << 1;
    QTest::newRow("slower animations") << QByteArray("[KDE]\nAnimationDurationFactor=2\n") << 0;
    // The key counts only in the [KDE] group.
    QTest::newRow("another group") << QByteArray("[General]\nAnimationDurationFactor=0\n") << -1;
    QTest::newRow("among others, spaced") << QByteArray("[General]\nx=1\n[KDE]\nSingleClick=true\n"
                                                        "AnimationDurationFactor = 0.0\n[Icons]\n") << 1;
    // Must not be taken for 0, which would mean no animations.
    QTest::newRow("not a number") << QByteArray("[KDE]\nAnimationDurationFactor=none\n") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void MotionPreferenceTest::kdeglobalsText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, answer);
    const std::optional<bool> said = motion::kdeReduced(text);
    // Keeps "says nothing" (-1) apart from a plain no (0).
    QCOMPARE(said.has_value() ? int(*said) : -1, answer);
}

void MotionPreferenceTest::kdeglobalsFileAsksForLess()
{
    MotionPreference preference;
    QFile file(configHome() + QStringLiteral("/kdeglobals"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[KDE]\nAnimationDurationFactor=0\n");
    file.close();
    QVERIFY(preference.reduced()); // read at each question
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[KDE]\nAnimationDurationFactor=1\n");
    file.close();
    QVERIFY(!preference.reduced());
    // Later tests use the same folder, and a leftover file would mix its answer with theirs.
    QFile::remove(file.fileName());
}

void MotionPreferenceTest::portalAnswersAndChanges()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    portal.reducedMotion = 1;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                               QDBusConnection::ExportAllSlots));
    // Claimed after the object is registered, so that whoever finds the name also finds the
    // object.
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    MotionPreference preference;
    // No event loop has run since the preference was made, so the reply cannot be in yet. The fake
    // portal answers from this same thread, while the next line polls.
    QVERIFY(!preference.portalSaysReduced()); // asked, not waited for
    QTRY_VERIFY_WITH_TIMEOUT(preference.portalSaysReduced(), testsupport::scaledTimeout(5000));
    QVERIFY(preference.reduced());

    QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.portal.Settings"),
                                                      QStringLiteral("SettingChanged"));
    // The inner QDBusVariant makes the third argument a D-Bus variant; a bare uint would change
    // the signal's signature. The portal object still holds 1, so the change to "not reduced" can
    // only come from this signal.
    changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("reduced-motion")
            << QVariant::fromValue(QDBusVariant(uint(0)));
    QVERIFY(bus.send(changed));
    QTRY_VERIFY_WITH_TIMEOUT(!preference.portalSaysReduced(), testsupport::scaledTimeout(5000));
    // Leaves the bus without a portal, so that the next test gets its answer from gsettings alone.
    bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
}

// GNOME's key through gsettings, in a keyfile the test writes.
void MotionPreferenceTest::gnomeKeyWhereTheSchemaIs()
{
    // The command fails if the schema or the key is missing, and execute() returns a negative
    // value if gsettings cannot be started; both skip the test.
    if (QProcess::execute(QStringLiteral("gsettings"),
                          {QStringLiteral("range"), QStringLiteral("org.gnome.desktop.interface"),
                           QStringLiteral("enable-animations")}) != 0)
        QSKIP("no GNOME interface schema here");
    QDir().mkpath(configHome() + QStringLiteral("/glib-2.0/settings"));
    QFile keyfile(configHome() + QStringLiteral("/glib-2.0/settings/keyfile"));
    QVERIFY(keyfile.open(QIODevice::WriteOnly));
    // The group is the schema's path without its outer slashes. The key has the opposite sense:
    // false for animations means reduced motion.
    keyfile.write("[org/gnome/desktop/interface]\nenable-animations=false\n");
    keyfile.close();
    qputenv("GSETTINGS_BACKEND", "keyfile");
    // A failing check returns from the function at once, so a guard puts the backend back on that
    // way out too.
    auto restore = qScopeGuard([] { qputenv("GSETTINGS_BACKEND", "memory"); });
    MotionPreference preference;
    QTRY_VERIFY_WITH_TIMEOUT(preference.gnomeSaysReduced(), testsupport::scaledTimeout(5000));
    QVERIFY(preference.reduced());
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(MotionPreferenceTest)
#include "tst_motionpreference.moc"
