#pragma once

#include "settings/SettingsStore.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <optional>

// The settings as each part of the program takes them: one look at the store
// (read()) gives every part its own struct, so a change is read once and no
// part reads the store itself.
namespace settings {

// The overlay's look.
struct Look {
    int maxRadius = settings::maxRadius.defaultValue;
    int animationSpeed = settings::animationSpeed.defaultValue;
    int colorMode = settings::colorMode.defaultValue;
    int sizeMultiplierPercent = settings::sizeMultiplierPercent.defaultValue;
    bool enableAnimation = settings::enableAnimation.defaultValue;
    int effect = settings::effect.defaultValue;
    bool contrastOutline = settings::contrastOutline.defaultValue;
    bool followPointer = settings::followPointer.defaultValue;
    int reducedMotion = settings::reducedMotion.defaultValue;
};

// The shake: the detector's four and the rules in front of it.
struct Shake {
    bool enableShake = settings::enableShake.defaultValue;
    int shakeDistance = settings::shakeDistance.defaultValue;
    int shakeWindowMs = settings::shakeWindowMs.defaultValue;
    int shakeAlternations = settings::shakeAlternations.defaultValue;
    bool ignoreShakeWhileDragging = settings::ignoreShakeWhileDragging.defaultValue;
    bool ignoreShakeInFullScreen = settings::ignoreShakeInFullScreen.defaultValue;
    QStringList shakeExcludedPrograms;
};

// What starts the overlay from anywhere on the desktop.
struct Triggers {
    QString hotkey = QLatin1String(settings::hotkey.defaultValue); // a key sequence text; empty: none
    bool doubleCtrl = settings::enableDoubleCtrl.defaultValue;
    // The double tap's window, ms, within its bounds; none stored: the
    // desktop's double-click interval, which the listener adds.
    std::optional<int> doubleCtrlWindowMs;
};

struct Snapshot {
    Look look;
    Shake shake;
    Triggers triggers;
};

namespace detail {

// Bounded: a hand-edited file may hold anything.
inline Look readLook(const Store &store, const Look &previous)
{
    Look look;
    look.maxRadius = store.readBounded(maxRadius, previous.maxRadius);
    look.animationSpeed = store.readBounded(animationSpeed, previous.animationSpeed);
    look.colorMode = store.read(colorMode, previous.colorMode);
    look.sizeMultiplierPercent = store.readBounded(sizeMultiplierPercent, previous.sizeMultiplierPercent);
    look.enableAnimation = store.read(enableAnimation);
    look.effect = store.readBounded(effect, previous.effect);
    look.contrastOutline = store.read(contrastOutline);
    look.followPointer = store.read(followPointer);
    look.reducedMotion = store.readBounded(reducedMotion, previous.reducedMotion);
    return look;
}

inline Shake readShake(const Store &store)
{
    Shake shake;
    shake.enableShake = store.read(enableShake);
    shake.shakeDistance = store.read(shakeDistance);
    // Strokes are kept for the window: a hand-edited window of days would let
    // the history, and the work of each poll, grow with every stroke.
    shake.shakeWindowMs = store.readBounded(shakeWindowMs);
    shake.shakeAlternations = store.read(shakeAlternations);
    shake.ignoreShakeWhileDragging = store.read(ignoreShakeWhileDragging);
    shake.ignoreShakeInFullScreen = store.read(ignoreShakeInFullScreen);
    shake.shakeExcludedPrograms = store.read(shakeExcludedPrograms);
    return shake;
}

inline std::optional<int> readWindow(const Store &store, const IntKey &key)
{
    const int stored = store.read(key, INT_MIN);
    if (stored == INT_MIN)
        return std::nullopt;
    return std::clamp(stored, key.floor, key.ceiling);
}

} // namespace detail

// Every part's settings as `store` holds them, each value bounded as its
// part needs it. The look's sizes and speed and its colour keep their value
// in `previous` when the store has none that can be used.
inline Snapshot read(const Store &store, const Snapshot &previous = Snapshot())
{
    return {detail::readLook(store, previous.look), detail::readShake(store),
            {store.read(hotkey), store.read(enableDoubleCtrl), detail::readWindow(store, doubleCtrlWindowMs)}};
}

} // namespace settings
