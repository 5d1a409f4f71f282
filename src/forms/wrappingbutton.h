#pragma once

#include <QPushButton>

namespace vantrel::forms {

// A push button whose caption breaks into lines at its spaces, as the window's narrow buttons
// ("Start Test" in 65 px, "Reset Initial Value" in 97 px of 12 point bold) need. text() stays
// the caption as written. Every button of the forms tables is one.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrappingButton(const QString& text, QWidget* parent = nullptr);

    // The rectangle the caption is drawn in.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantrel::forms
