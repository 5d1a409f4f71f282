#pragma once

#include "ui/logo.h"

#include <QIcon>
#include <QPixmap>

namespace vantrel::app {

// The logo's pens, ticks and dots are sized in pixels for a square of this side; smaller or
// larger icons are that square scaled, so every size shows the same picture (drawn directly at
// 16 px the dots leave the body, at 256 px they shrink to specks).
inline constexpr int kLogoSquare = 64;

inline QPixmap iconPixmap(int side)
{
    const QPixmap square = ui::drawLogo(QSize(kLogoSquare, kLogoSquare));
    if (side == kLogoSquare)
        return square;
    return square.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The window icon: Qt scales it down for title bars and task lists.
inline QIcon appIcon()
{
    return QIcon(iconPixmap(kLogoSquare));
}

} // namespace vantrel::app
