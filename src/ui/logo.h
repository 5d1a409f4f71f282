#pragma once

#include <QPixmap>
#include <QSize>

namespace vantrel::ui {

// The window's small fixed picture: a stylised meter dial with a needle and three phase dots,
// drawn here so that the program ships no image file.
QPixmap drawLogo(QSize size);

} // namespace vantrel::ui
