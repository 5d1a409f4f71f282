#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QRadioButton;

namespace vantrel::forms {

// The effect of each option button. The user's selection and a selection from code run the same
// effect; selecting from code a button that is already selected runs it too (Qt signals nothing
// then), which windows that reset themselves when they open rely on.
class OptionEffects {
public:
    // The effects run only while `owner` lives: the buttons may outlive the object that gave
    // them their effects.
    explicit OptionEffects(QObject* owner) : m_owner(owner) {}

    void on(QRadioButton* option, std::function<void()> effect);
    void select(QRadioButton* option);

private:
    QObject* m_owner;
    QHash<QRadioButton*, std::function<void()>> m_effects;
};

} // namespace vantrel::forms
