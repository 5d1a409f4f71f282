/*
 * Runs an option button's effect whenever the button becomes selected: on() ties the effect to the
 * toggled signal and stores a copy, which select() calls directly when the button is already
 * checked.
 */
#include "optioneffects.h"

#include <QRadioButton>

namespace vantrel::forms {

void OptionEffects::on(QRadioButton* option, std::function<void()> effect)
{
    m_effects.insert(option, effect);
    // The button losing the selection signals too, with false, and must not run its effect.
    QObject::connect(option, &QRadioButton::toggled, m_owner, [effect](bool checked) {
        if (checked)
            effect();
    });
}

void OptionEffects::select(QRadioButton* option)
{
    if (!option->isChecked()) {
        option->setChecked(true); // toggled(true) runs the effect
        return;
    }
    const auto it = m_effects.constFind(option);
    if (it != m_effects.constEnd())
        (*it)();
}

} // namespace vantrel::forms
