#pragma once

#include "overlay/OverlayPresenter.h"

// The overlay's window as Qt alone shows it: every frame through Qt's
// repaint, antialiased, blended by whatever composes the platform's windows.
// For platforms without a presenter of their own (offscreen, for one); it
// speaks no display system's protocol.
class QtPresenter : public OverlayPresenter {
public:
    static PresenterFactory factory();

    explicit QtPresenter(QWidget &window) : window(window) {}

    void show(const QRect &area, QScreen *screen) override;
    void move(const QRect &area) override;
    void present(const effectpaint::Frame &frame) override;
    void paint(QPainter &painter, const effectpaint::Frame &frame) override;
    void hide() override;

    bool showsNothing() const override { return nothingShown; }
    bool translucent() const override { return true; }
    qreal scale() const override;

private:
    QWidget &window;
    bool nothingShown = false; // the last paint drew no pixel
};
