/*
 * Paints the dial back to front with one painter, so each later shape covers what lies under it.
 * Body, hub and scale radius follow the requested size, while pen widths, tick lengths, corners
 * and dots are fixed in pixels. A different size therefore changes the proportions.
 */
#include "logo.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace vantrel::ui {

QPixmap drawLogo(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // The inset of 1.5 keeps the 2-pixel outline, which reaches 1 pixel beyond the rectangle,
    // inside the pixmap.
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(QColor(0x2f, 0x3b, 0x4c), 2));
    p.setBrush(QColor(0xf4, 0xf1, 0xe8));
    p.drawRoundedRect(body, 8, 8);

    // The scale: an arc of 120 degrees with eleven ticks, centred low in the body.
    const QPointF hub(body.center().x(), body.top() + body.height() * 0.78);
    const qreal radius = std::min(body.width() * 0.42, body.height() * 0.62);
    const qreal startDeg = 30;
    const qreal spanDeg = 120;
    p.setPen(QPen(QColor(0x2f, 0x3b, 0x4c), 1.5));
    p.setBrush(Qt::NoBrush);
    // drawArc() counts sixteenths of a degree anticlockwise from three o'clock: 480 and 1920 here.
    p.drawArc(QRectF(hub.x() - radius, hub.y() - radius, 2 * radius, 2 * radius),
              static_cast<int>(startDeg * 16), static_cast<int>(spanDeg * 16));
    for (int i = 0; i <= 10; ++i) {
        // Ticks stand 12 degrees apart; 0, 5 and 10 (30, 90 and 150 degrees) are the long ones.
        // The sine is subtracted because y grows downwards.
        const qreal a = qDegreesToRadians(startDeg + spanDeg * i / 10.0);
        const qreal inner = radius - (i % 5 == 0 ? 8 : 4);
        p.drawLine(QPointF(hub.x() + inner * qCos(a), hub.y() - inner * qSin(a)),
                   QPointF(hub.x() + radius * qCos(a), hub.y() - radius * qSin(a)));
    }
    // The red end of the scale.
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 3, Qt::SolidLine, Qt::FlatCap));
    const qreal r2 = radius - 2;
    // Covers 30 to 54 degrees, two tick intervals; the flat cap stops it exactly there.
    p.drawArc(QRectF(hub.x() - r2, hub.y() - r2, 2 * r2, 2 * r2), static_cast<int>(startDeg * 16),
              static_cast<int>(24 * 16));

    // The needle, about two thirds along the scale from its left end.
    const qreal needle = qDegreesToRadians(startDeg + spanDeg * 0.35);
    p.setPen(QPen(QColor(0x1d, 0x24, 0x2e), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(
        hub, QPointF(hub.x() + (radius - 6) * qCos(needle), hub.y() - (radius - 6) * qSin(needle)));
    // Stays in force for the phase dots too.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x24, 0x2e));
    p.drawEllipse(hub, 3.5, 3.5);

    // Three phase dots along the bottom edge.
    const QColor phases[] = {QColor(0xd4, 0xa0, 0x17), QColor(0x2e, 0x8b, 0x57),
                             QColor(0xc0, 0x39, 0x2b)};
    const qreal dotY = body.bottom() - body.height() * 0.1;
    for (int i = 0; i < 3; ++i) {
        p.setBrush(phases[i]);
        p.drawEllipse(QPointF(body.left() + 12 + i * 9, dotY), 3, 3);
    }
    return pixmap;
}

} // namespace vantrel::ui
