/*
 * Keeps the panel texts and signals every set() on panels 1 to 5, even when the text is the same;
 * other numbers read as empty and are ignored when set.
 */
#include "statuspanels.h"

namespace vantrel {

QString StatusPanels::text(int panel) const
{
    return panel >= 1 && panel <= 5 ? m_texts[static_cast<std::size_t>(panel)] : QString();
}

void StatusPanels::set(int panel, const QString& text)
{
    if (panel < 1 || panel > 5)
        return;
    m_texts[static_cast<std::size_t>(panel)] = text;
    emit changed(panel, text);
}

} // namespace vantrel
