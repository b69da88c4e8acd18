#pragma once

#include "overlay/Ringcast.h"
#include "x11overlay/X11Presenter.h"
#include "settings/SettingsSnapshot.h"

#include <QImage>
#include <QRandomGenerator>

#include <functional>

namespace renderfixture {

// An overlay playing `effect`, driven tick by tick: its timer only fires
// from an event loop, which these tests never spin while checking a state.
// On X, as the program shows it; `compositorCheck` stands in for the
// compositing manager's presence.
class Overlay {
public:
    explicit Overlay(int effect, const QPoint &at = QPoint(500, 400), std::function<bool()> compositorCheck = {})
        : random(1), widget(X11Presenter::factory(std::move(compositorCheck)))
    {
        widget.setLook(settings::read(settings::Store()).look);
        widget.setClock([] { return qint64(1000); });
        widget.setRandomGenerator(&random);
        widget.forceEffect(animation::EffectKind(effect));
        widget.startAnimation(at);
    }

    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            widget.updateAnimation();
    }

    // What one paint puts on a transparent canvas, at a scale factor of 1.
    QImage paint()
    {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(1);
        image.fill(Qt::transparent);
        widget.render(&image);
        return image;
    }

    QRandomGenerator random;
    Ringcast widget;
};

} // namespace renderfixture
