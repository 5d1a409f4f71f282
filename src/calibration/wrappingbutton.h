#pragma once

#include "forms/forms.h"

#include <QPushButton>

#include <span>

namespace vantrel::calibration {

// A push button whose caption breaks into lines at its spaces: "Reset Initial Value" and
// "Close Window" in 12 point bold are wider than their 97-pixel buttons. text() stays the
// caption as written.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrappingButton(const QString& text, QWidget* parent = nullptr);

    // The rectangle the caption is drawn in.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// forms::buildAll, with the buttons built as WrappingButton.
void buildWindow(QWidget* root, std::span<const forms::Control> controls);

} // namespace vantrel::calibration
