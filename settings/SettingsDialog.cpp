#include "SettingsDialog.h"

#include "SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtDebug>

namespace {

// The editor's range is the key's valid range; the table keeps both together.
QSpinBox *spinBoxFor(const settings::IntKey &key)
{
    auto *spinBox = new QSpinBox;
    spinBox->setRange(key.min, key.max);
    return spinBox;
}

void addRow(QVBoxLayout *layout, const QString &label, QWidget *editor)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addWidget(editor);
    layout->addLayout(row);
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
    setWindowTitle(QStringLiteral("Ringcast Settings"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    maxRadiusSpinBox = spinBoxFor(settings::maxRadius);
    addRow(layout, QStringLiteral("Max Radius:"), maxRadiusSpinBox);
    animationSpeedSpinBox = spinBoxFor(settings::animationSpeed);
    addRow(layout, QStringLiteral("Animation Speed:"), animationSpeedSpinBox);
    colorModeComboBox = new QComboBox;
    colorModeComboBox->addItems({QStringLiteral("White"), QStringLiteral("Red"), QStringLiteral("Rainbow")});
    addRow(layout, QStringLiteral("Ring Color:"), colorModeComboBox);
    sizeMultiplierSpinBox = spinBoxFor(settings::sizeMultiplierPercent);
    sizeMultiplierSpinBox->setValue(settings::sizeMultiplierPercent.defaultValue);
    addRow(layout, QStringLiteral("Size (%):"), sizeMultiplierSpinBox);

    enableAnimationCheckBox = new QCheckBox(QStringLiteral("Enable Animation"));
    layout->addWidget(enableAnimationCheckBox);
    enableShakeCheckBox = new QCheckBox(QStringLiteral("Enable Shake Trigger"));
    enableShakeCheckBox->setChecked(true);
    layout->addWidget(enableShakeCheckBox);

    shakeDistanceSpinBox = spinBoxFor(settings::shakeDistance);
    shakeDistanceSpinBox->setValue(settings::shakeDistance.defaultValue);
    addRow(layout, QStringLiteral("Shake Distance (px):"), shakeDistanceSpinBox);
    shakeWindowSpinBox = spinBoxFor(settings::shakeWindowMs);
    shakeWindowSpinBox->setValue(settings::shakeWindowMs.defaultValue);
    addRow(layout, QStringLiteral("Shake Window (ms):"), shakeWindowSpinBox);
    shakeAlternationsSpinBox = spinBoxFor(settings::shakeAlternations);
    shakeAlternationsSpinBox->setValue(settings::shakeAlternations.defaultValue);
    addRow(layout, QStringLiteral("Required Alternations:"), shakeAlternationsSpinBox);

    auto *buttons = new QHBoxLayout;
    auto *okButton = new QPushButton(QStringLiteral("OK"));
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &SettingsDialog::saveSettings);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::loadSettings()
{
    const settings::Store store;
    // Spin boxes limit out-of-range values themselves; an unknown colour
    // index leaves the list with no current item.
    maxRadiusSpinBox->setValue(store.read(settings::maxRadius));
    animationSpeedSpinBox->setValue(store.read(settings::animationSpeed));
    colorModeComboBox->setCurrentIndex(store.read(settings::colorMode));
    sizeMultiplierSpinBox->setValue(store.read(settings::sizeMultiplierPercent));
    enableAnimationCheckBox->setChecked(store.read(settings::enableAnimation));
    enableShakeCheckBox->setChecked(store.read(settings::enableShake));
    shakeDistanceSpinBox->setValue(store.read(settings::shakeDistance));
    shakeWindowSpinBox->setValue(store.read(settings::shakeWindowMs));
    shakeAlternationsSpinBox->setValue(store.read(settings::shakeAlternations));
}

void SettingsDialog::saveSettings()
{
    settings::Store store;
    store.write(settings::maxRadius, maxRadiusSpinBox->value());
    store.write(settings::animationSpeed, animationSpeedSpinBox->value());
    store.write(settings::colorMode, colorModeComboBox->currentIndex());
    store.write(settings::sizeMultiplierPercent, sizeMultiplierSpinBox->value());
    store.write(settings::enableShake, enableShakeCheckBox->isChecked());
    store.write(settings::shakeDistance, shakeDistanceSpinBox->value());
    store.write(settings::shakeWindowMs, shakeWindowSpinBox->value());
    store.write(settings::shakeAlternations, shakeAlternationsSpinBox->value());
    store.write(settings::enableAnimation, enableAnimationCheckBox->isChecked());
    accept();
    // The dialog closes either way; a lost save must not pass in silence.
    if (!store.commit())
        qWarning() << "Could not save settings to" << store.fileName();
}
