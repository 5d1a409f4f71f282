#pragma once

#include "feedback/prompts.h"

#include <QPointer>
#include <QWidget>

namespace vantrel {

// The real message boxes: modal QMessageBox over the main window.
class MessageBoxPrompts final : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget* parent = nullptr) : m_parent(parent) {}

    // The window the boxes are centred on and modal to; set once it exists.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    // OK only; without a title of its own the box carries the application's name.
    void inform(const QString& text, const QString& title = {}) override;
    // OK and Cancel with the warning icon; `detail` becomes the informative text.
    void warn(const QString& title, const QString& text, const QString& detail = {}) override;
    // Yes and No, No being the default: a stray Enter never confirms a destructive request.
    bool askYesNo(const QString& title, const QString& text) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace vantrel
