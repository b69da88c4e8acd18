/*
 * Shows frames through the widget's own repaint: present() only requests one, and paint() does the
 * drawing and records whether the frame showed nothing.
 */
#include "overlay/QtPresenter.h"

#include "overlay/EffectPaint.h"

#include <QPainter>
#include <QWidget>

PresenterFactory QtPresenter::factory()
{
    return [](QWidget &window, FrameSource) { return std::make_unique<QtPresenter>(window); };
}

void QtPresenter::show(const QRect &area, QScreen *)
{
    nothingShown = false;
    // Size and place come first, so the window does not open at its old area.
    move(area);
    window.show();
}

void QtPresenter::move(const QRect &area)
{
    if (window.size() != area.size())
        window.setFixedSize(area.size());
    window.move(area.topLeft());
}

void QtPresenter::present(const effectpaint::Frame &)
{
    // Queued, not immediate: several calls before the event loop repaints merge into one paint.
    window.update();
}

void QtPresenter::paint(QPainter &painter, const effectpaint::Frame &frame)
{
    nothingShown = effectpaint::showsNothing(frame, window.size());
    painter.setRenderHint(QPainter::Antialiasing);
    effectpaint::paint(painter, frame);
}

void QtPresenter::hide()
{
    window.hide();
}

qreal QtPresenter::scale() const
{
    return window.devicePixelRatioF();
}
