#include "Ringcast.h"

#include <QPainter>

void Ringcast::paintEvent(QPaintEvent *)
{
    if (!isAnimating)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (currentEffect == Burst || currentEffect == Fountain)
        paintParticles(painter);
    else if (currentEffect == Rings)
        paintRings(painter);
}

void Ringcast::paintParticles(QPainter &) const {}

void Ringcast::paintRings(QPainter &) const {}
