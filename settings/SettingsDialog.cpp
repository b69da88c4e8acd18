#include "settings/SettingsDialog.h"

#include "settings/HotkeyEdit.h"
#include "settings/HotkeyRule.h"
#include "settings/SettingsSnapshot.h"
#include "settings/SettingsStore.h"
#include "settings/WindowIdentity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

namespace {

// The editor's range is the key's valid range; the table keeps both together.
QSpinBox *spinBoxFor(const settings::IntKey &key)
{
    auto *spinBox = new QSpinBox;
    spinBox->setRange(key.min, key.max);
    return spinBox;
}

// A text as read out: the mnemonic's marker dropped, "&&" a plain "&".
QString withoutMnemonic(const QString &text)
{
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text.at(i);
    }
    return plain;
}

// A screen reader announces the editor by its label, less the colon and the
// mnemonic's marker. Qt on Linux names a combo box by its current item
// whatever its accessible name, and gives its label only as a relation from
// the label's buddy. The label's mnemonic (Alt and its letter) moves the
// focus to the editor. The row returned takes any further widgets, after
// the editor.
QHBoxLayout *addRow(QVBoxLayout *layout, const QString &label, QWidget *editor)
{
    QString name = withoutMnemonic(label).trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    editor->setAccessibleName(name.trimmed());
    auto *caption = new QLabel(label);
    caption->setBuddy(editor);
    auto *row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(editor);
    layout->addLayout(row);
    return row;
}

// A check box is announced by its own text. Its state comes from the store.
QCheckBox *addCheckBox(QVBoxLayout *layout, const QString &text)
{
    auto *checkBox = new QCheckBox(text);
    checkBox->setAccessibleName(withoutMnemonic(text));
    layout->addWidget(checkBox);
    return checkBox;
}

// In a Wayland session a client sees the pointer and the keys only over its
// X11 (XWayland) windows: said under the rows of the triggers that watch them.
void addWaylandNote(QVBoxLayout *layout, QCheckBox *checkBox)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    auto *note = new QLabel(SettingsDialog::tr("In a Wayland session this works only over X11 (XWayland) windows."));
    note->setWordWrap(true);
    note->setIndent(checkBox->style()->pixelMetric(QStyle::PM_IndicatorWidth));
    checkBox->setAccessibleDescription(note->text());
    layout->addWidget(note);
}

// The names as typed between commas, blanks and empty ones dropped.
QStringList programNames(const QString &text)
{
    QStringList names;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent, Qt::WindowFlags())
{
    initUI();
    loadSettings();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::initUI()
{
    setWindowTitle(tr("Ringcast Settings"));
    setModal(true);
    // Task bars find this window's menu entry through the desktop file name
    // (the Wayland app id) or the window class (StartupWMClass on X11); the
    // dialog is the only window of the program they ever list.
    QGuiApplication::setDesktopFileName(windowidentity::desktopFileName());
    setWindowIcon(windowidentity::icon());
    auto *layout = new QVBoxLayout(this);

    maxRadiusSpinBox = spinBoxFor(settings::maxRadius);
    //: The largest size the animation reaches around the pointer, in pixels.
    addRow(layout, tr("&Max Radius:"), maxRadiusSpinBox);
    animationSpeedSpinBox = spinBoxFor(settings::animationSpeed);
    addRow(layout, tr("Animation &Speed:"), animationSpeedSpinBox);
    colorModeComboBox = new QComboBox;
    colorModeComboBox->addItems({
        //: A colour of the rings, an item of the list "Ring Color:".
        tr("White"),
        //: A colour of the rings, an item of the list "Ring Color:".
        tr("Red"),
        //: The rings in changing colours of the rainbow.
        tr("Rainbow")});
    addRow(layout, tr("&Ring Color:"), colorModeComboBox);
    sizeMultiplierSpinBox = spinBoxFor(settings::sizeMultiplierPercent);
    //: How large the animation is drawn, in percent of its normal size.
    addRow(layout, tr("Si&ze (%):"), sizeMultiplierSpinBox);

    //: When off, nothing plays at all, whatever would start it.
    enableAnimationCheckBox = addCheckBox(layout, tr("&Enable Animation"));
    addEffectRows(layout);
    enableShakeCheckBox = addCheckBox(layout, tr("Enable S&hake Trigger"));
    addWaylandNote(layout, enableShakeCheckBox);

    shakeDistanceSpinBox = spinBoxFor(settings::shakeDistance);
    addRow(layout, tr("Shake &Distance (px):"), shakeDistanceSpinBox);
    shakeWindowSpinBox = spinBoxFor(settings::shakeWindowMs);
    //: A span of time (milliseconds) in which the strokes of a shake must fall; no window on screen.
    addRow(layout, tr("Shake &Window (ms):"), shakeWindowSpinBox);
    shakeAlternationsSpinBox = spinBoxFor(settings::shakeAlternations);
    //: How many times the mouse must change direction (left, right) to count as a shake.
    addRow(layout, tr("Required A&lternations:"), shakeAlternationsSpinBox);
    addTriggerRows(layout);

    //: Any mouse button held down counts, not only a drag and drop.
    ignoreShakeWhileDraggingCheckBox = addCheckBox(layout, tr("Ignore Shake While Dra&gging"));
    ignoreShakeInFullScreenCheckBox = addCheckBox(layout, tr("Ignore Shake In &Full Screen"));
    shakeExcludedProgramsLineEdit = new QLineEdit;
    shakeExcludedProgramsLineEdit->setPlaceholderText(tr("Comma-separated window classes"));
    //: The programs over whose windows a shake plays nothing.
    addRow(layout, tr("&Programs Without Shake:"), shakeExcludedProgramsLineEdit);

    auto *buttons = new QHBoxLayout;
    //: Plays the effect with the values shown, before they are saved.
    auto *tryButton = new QPushButton(tr("Tr&y"));
    tryButton->setAutoDefault(false);
    buttons->addWidget(tryButton);
    connect(tryButton, &QPushButton::clicked, this,
            [this] { emit tryRequested(shownLook(), mapToGlobal(rect().center())); });
    auto *okButton = new QPushButton(tr("&OK"));
    auto *cancelButton = new QPushButton(tr("&Cancel"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &SettingsDialog::saveSettings);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::addEffectRows(QVBoxLayout *layout)
{
    effectComboBox = new QComboBox;
    effectComboBox->addItems({
        //: An item of the list "Effect:": one of the effects, chosen anew now and then.
        tr("Random"),
        //: An item of the list "Effect:": contracting rings.
        tr("Rings"),
        //: An item of the list "Effect:": small discs flying out.
        tr("Burst"),
        //: An item of the list "Effect:": small stars thrown up that fall back.
        tr("Fountain")});
    addRow(layout, tr("Effec&t:"), effectComboBox);
    //: A thin dark or light edge along the rings and particles, so they show on any background.
    contrastOutlineCheckBox = addCheckBox(layout, tr("Contrast O&utline"));
    //: The effect moves with the mouse pointer while it plays.
    followPointerCheckBox = addCheckBox(layout, tr("Follow Po&inter"));
    reducedMotionComboBox = new QComboBox;
    reducedMotionComboBox->addItems({
        //: An item of the list "Reduced Motion:": the desktop's own accessibility setting decides.
        tr("As the Desktop Says"),
        //: An item of the list "Reduced Motion:": always a still ring, no motion.
        tr("Always"),
        //: An item of the list "Reduced Motion:": always the moving effects.
        tr("Never")});
    //: A still ring instead of moving effects, for people whom motion troubles.
    addRow(layout, tr("Reduced Motio&n:"), reducedMotionComboBox);
}

settings::Look SettingsDialog::shownLook() const
{
    settings::Look look;
    look.maxRadius = maxRadiusSpinBox->value();
    look.animationSpeed = animationSpeedSpinBox->value();
    look.colorMode = colorModeComboBox->currentIndex();
    look.sizeMultiplierPercent = sizeMultiplierSpinBox->value();
    look.enableAnimation = true; // a try plays even while the triggers are off
    look.effect = std::max(effectComboBox->currentIndex(), 0);
    look.contrastOutline = contrastOutlineCheckBox->isChecked();
    look.followPointer = followPointerCheckBox->isChecked();
    look.reducedMotion = std::max(reducedMotionComboBox->currentIndex(), 0);
    return look;
}

void SettingsDialog::addTriggerRows(QVBoxLayout *layout)
{
    hotkeyEdit = new HotkeyEdit;
    //: A button beside the hotkey: removes the hotkey, so none is set.
    auto *clearButton = new QPushButton(tr("Cle&ar"));
    // Not the default button: Return in the dialog stays OK's.
    clearButton->setAutoDefault(false);
    addRow(layout, tr("Hot&key:"), hotkeyEdit)->addWidget(clearButton);
    connect(clearButton, &QPushButton::clicked, hotkeyEdit, &QKeySequenceEdit::clear);
    // Why the editor refused a chord, under its row while it applies.
    auto *refusal = new QLabel;
    refusal->setWordWrap(true);
    refusal->hide();
    layout->addWidget(refusal);
    connect(hotkeyEdit, &HotkeyEdit::refused, refusal, [this, refusal](const QString &reason) {
        refusal->setText(reason);
        refusal->setVisible(!reason.isEmpty());
        hotkeyEdit->setAccessibleDescription(reason);
    });
    //: Pressing and releasing the Ctrl key twice quickly; name the key as the desktop does.
    enableDoubleCtrlCheckBox = addCheckBox(layout, tr("Dou&ble-Tap Ctrl"));
    addWaylandNote(layout, enableDoubleCtrlCheckBox);
}

void SettingsDialog::loadSettings()
{
    // Kept for OK, which writes every key into it: the save reads the file
    // again under its lock anyway.
    filled = std::make_unique<settings::Store>();
    const settings::Store &store = *filled;
    // Spin boxes limit out-of-range values themselves; an unknown colour
    // index leaves the list with no current item.
    maxRadiusSpinBox->setValue(store.read(settings::maxRadius));
    animationSpeedSpinBox->setValue(store.read(settings::animationSpeed));
    colorModeComboBox->setCurrentIndex(store.read(settings::colorMode));
    sizeMultiplierSpinBox->setValue(store.read(settings::sizeMultiplierPercent));
    enableAnimationCheckBox->setChecked(store.read(settings::enableAnimation));
    effectComboBox->setCurrentIndex(store.read(settings::effect));
    contrastOutlineCheckBox->setChecked(store.read(settings::contrastOutline));
    followPointerCheckBox->setChecked(store.read(settings::followPointer));
    reducedMotionComboBox->setCurrentIndex(store.read(settings::reducedMotion));
    enableShakeCheckBox->setChecked(store.read(settings::enableShake));
    shakeDistanceSpinBox->setValue(store.read(settings::shakeDistance));
    shakeWindowSpinBox->setValue(store.read(settings::shakeWindowMs));
    shakeAlternationsSpinBox->setValue(store.read(settings::shakeAlternations));
    hotkeyEdit->setKeySequence(
        QKeySequence::fromString(hotkeyrule::withSuperAsMeta(store.read(settings::hotkey)), QKeySequence::PortableText));
    enableDoubleCtrlCheckBox->setChecked(store.read(settings::enableDoubleCtrl));
    ignoreShakeWhileDraggingCheckBox->setChecked(store.read(settings::ignoreShakeWhileDragging));
    ignoreShakeInFullScreenCheckBox->setChecked(store.read(settings::ignoreShakeInFullScreen));
    shakeExcludedProgramsLineEdit->setText(store.read(settings::shakeExcludedPrograms).join(QLatin1String(", ")));
}

void SettingsDialog::saveSettings()
{
    settings::Store &store = *filled;
    store.write(settings::maxRadius, maxRadiusSpinBox->value());
    store.write(settings::animationSpeed, animationSpeedSpinBox->value());
    store.write(settings::colorMode, colorModeComboBox->currentIndex());
    store.write(settings::sizeMultiplierPercent, sizeMultiplierSpinBox->value());
    store.write(settings::enableShake, enableShakeCheckBox->isChecked());
    store.write(settings::shakeDistance, shakeDistanceSpinBox->value());
    store.write(settings::shakeWindowMs, shakeWindowSpinBox->value());
    store.write(settings::shakeAlternations, shakeAlternationsSpinBox->value());
    store.write(settings::enableAnimation, enableAnimationCheckBox->isChecked());
    store.write(settings::effect, std::max(effectComboBox->currentIndex(), 0));
    store.write(settings::contrastOutline, contrastOutlineCheckBox->isChecked());
    store.write(settings::followPointer, followPointerCheckBox->isChecked());
    store.write(settings::reducedMotion, std::max(reducedMotionComboBox->currentIndex(), 0));
    store.write(settings::hotkey, hotkeyEdit->keySequence().toString(QKeySequence::PortableText));
    store.write(settings::enableDoubleCtrl, enableDoubleCtrlCheckBox->isChecked());
    store.write(settings::ignoreShakeWhileDragging, ignoreShakeWhileDraggingCheckBox->isChecked());
    store.write(settings::ignoreShakeInFullScreen, ignoreShakeInFullScreenCheckBox->isChecked());
    store.write(settings::shakeExcludedPrograms, programNames(shakeExcludedProgramsLineEdit->text()));
    accept();
    // The dialog closes either way; a lost save must not pass in silence.
    // While the save waits for another saver's lock, the program runs on.
    // What was saved is what the store now holds: every key was written. A
    // failed save leaves the file as the truth.
    lastSaved.reset();
    if (store.commitInBackground())
        lastSaved = settings::read(store);
    else
        qWarning() << "Could not save settings to" << store.fileName();
}
