#include "GlobalKeyHandler.h"
#include "HostileSettings.h"
#include "Ringcast.h"
#include "SettingsDialog.h"
#include "TestSupport.h"

#include <QImage>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QtTest>

namespace {
constexpr quint32 kFirstSeed = 1;
constexpr int kFiles = 600;

// Ticks `overlay` to the end of its animation, painting every few ticks;
// the count of ticks, or -1 past the longest animation the overlay allows.
int runToEnd(Ringcast &overlay)
{
    QImage canvas(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    int ticks = 0;
    while (overlay.animating()) {
        if (++ticks > hostile::kMaxTicks)
            return -1;
        overlay.updateAnimation();
        if (ticks % 8 == 1)
            overlay.render(&canvas);
    }
    return ticks;
}
} // namespace

// The program's three settings readers built against hundreds of damaged
// settings files, each trigger's animation run to its end.
class HostileSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFileStartsAndEveryAnimationEnds();

private:
    int triggerAndRun(Ringcast &overlay, GlobalKeyHandler &handler, QObject *target);

    testsupport::TempConfig config;
    qint64 now = 1000000;
    QPoint pointerAt{500, 400};
    int longest = 0;
};

void HostileSettingsTest::initTestCase()
{
    // Thousands of start and end lines, the offscreen platform's complaints
    // and the expected failed saves would drown the summary.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
}

// Ctrl in one of the program's windows, then a long left-right shake; every
// animation started is ticked to its end.
int HostileSettingsTest::triggerAndRun(Ringcast &overlay, GlobalKeyHandler &handler, QObject *target)
{
    int animations = 0;
    const auto finish = [&] {
        if (!overlay.animating())
            return true;
        ++animations;
        const int ticks = runToEnd(overlay);
        longest = qMax(longest, ticks);
        return ticks >= 0;
    };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    handler.eventFilter(target, &press);
    handler.eventFilter(target, &release);
    if (!finish())
        return -1;
    for (int poll = 0; poll < 12; ++poll) {
        now += 20;
        pointerAt.setX(poll % 2 ? 200 : 800);
        QMetaObject::invokeMethod(&handler, "checkMouseShake", Qt::DirectConnection);
        if (!finish())
            return -1;
    }
    return animations;
}

void HostileSettingsTest::everyFileStartsAndEveryAnimationEnds()
{
    int directories = 0;
    int binaryForms = 0;
    for (quint32 seed = kFirstSeed; seed < kFirstSeed + kFiles; ++seed) {
        const hostile::Variant variant = hostile::make(seed);
        directories += variant.directory ? 1 : 0;
        binaryForms += variant.text.contains("@Variant(") ? 1 : 0;
        hostile::install(variant, config.settingsPath());
        Ringcast overlay;
        GlobalKeyHandler handler(&overlay);
        SettingsDialog dialog;
        handler.setPointerSource([this] { return pointerAt; });
        handler.setClock([this] { return now; });
        overlay.setClock([this] { return now; });
        const QByteArray where = "settings file of seed " + QByteArray::number(seed);
        QVERIFY2(triggerAndRun(overlay, handler, &dialog) >= 0, where);
        // OK writes what the dialog shows; the readers then reread that.
        QVERIFY(QMetaObject::invokeMethod(&dialog, "saveSettings", Qt::DirectConnection));
        overlay.loadSettings();
        handler.reloadSettings();
        QVERIFY2(triggerAndRun(overlay, handler, &dialog) >= 0, where + " after OK");
        QVERIFY(!overlay.isVisible());
    }
    QVERIFY(directories > 0);
    qInfo("%d settings files (%d folders, %d with @Variant forms), longest animation %d ticks",
          kFiles, directories, binaryForms, longest);
}

QTEST_MAIN(HostileSettingsTest)
#include "tst_hostile_settings.moc"
