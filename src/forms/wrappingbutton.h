#pragma once

#include "forms/forms.h"

#include <QPushButton>

namespace vantrel::ui {

// A push button whose caption breaks into lines at its spaces, as the window's narrow buttons
// ("Start Test" in 65 px of 12 point bold) need. text() stays the caption as written.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrappingButton(const QString& text, QWidget* parent = nullptr);

    // The rectangle the caption is drawn in.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Builds a button control of a forms table as a WrappingButton: the same name, place and font
// that forms::build would give it.
WrappingButton* buildWrappingButton(QWidget* parent, const forms::Control& control);

} // namespace vantrel::ui
