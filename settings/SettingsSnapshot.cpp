#include "settings/SettingsSnapshot.h"

namespace settings {

namespace {

// Bounded: a hand-edited file may hold anything.
Look readLook(const Store &store, const Look &previous)
{
    Look look;
    look.maxRadius = store.readBounded(maxRadius, previous.maxRadius);
    look.animationSpeed = store.readBounded(animationSpeed, previous.animationSpeed);
    look.colorMode = store.read(colorMode, previous.colorMode);
    look.sizeMultiplierPercent = store.readBounded(sizeMultiplierPercent, previous.sizeMultiplierPercent);
    look.enableAnimation = store.read(enableAnimation);
    return look;
}

Shake readShake(const Store &store)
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

} // namespace

Snapshot read(const Store &store, const Snapshot &previous)
{
    return {readLook(store, previous.look), readShake(store),
            {store.read(hotkey), store.read(enableDoubleCtrl)}};
}

} // namespace settings
