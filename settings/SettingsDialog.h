#pragma once

#include "settings/SettingsSnapshot.h"

#include <QDialog>
#include <QPoint>

#include <memory>
#include <optional>

class HotkeyEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

// Edits the stored settings. The editors are filled from the store on
// construction and at each refill(); OK writes them all back and accepts,
// Cancel rejects.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Fills the editors from the store as it is now.
    void refill() { loadSettings(); }
    // Test seam: what OK does.
    void pressOk() { saveSettings(); }
    // What the last OK saved, as the program's parts take it; empty before
    // any OK and after a save that failed.
    const std::optional<settings::Snapshot> &saved() const { return lastSaved; }
    // The overlay's look as the editors show it now, saved or not.
    settings::Look shownLook() const;

signals:
    // "Try": play the effect with `look`, at the dialog's centre (`at`,
    // global logical pixels).
    void tryRequested(const settings::Look &look, const QPoint &at);

private slots:
    void saveSettings();
    void loadSettings();

private:
    void initUI();
    void addTriggerRows(QVBoxLayout *layout);
    void addEffectRows(QVBoxLayout *layout);

    // Children of the dialog, owned through the layouts.
    QSpinBox *maxRadiusSpinBox;
    QSpinBox *animationSpeedSpinBox;
    QCheckBox *enableAnimationCheckBox;
    QComboBox *effectComboBox;
    QCheckBox *contrastOutlineCheckBox;
    QCheckBox *followPointerCheckBox;
    QComboBox *reducedMotionComboBox;
    QComboBox *colorModeComboBox;
    QSpinBox *sizeMultiplierSpinBox;
    QCheckBox *enableShakeCheckBox;
    QSpinBox *shakeDistanceSpinBox;
    QSpinBox *shakeWindowSpinBox;
    QSpinBox *shakeAlternationsSpinBox;
    HotkeyEdit *hotkeyEdit;
    QCheckBox *enableDoubleCtrlCheckBox;
    QCheckBox *ignoreShakeWhileDraggingCheckBox;
    QCheckBox *ignoreShakeInFullScreenCheckBox;
    QLineEdit *shakeExcludedProgramsLineEdit;

    std::unique_ptr<settings::Store> filled; // the store of the last fill
    std::optional<settings::Snapshot> lastSaved;
};
