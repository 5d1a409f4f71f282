/*
 * Turns the harmonics boxes among one page's texts into a Spectrum of a single phase, filling the
 * text and the number of each order side by side.
 */
#include "spectrumdata.h"

namespace vantrel::ui {

double boxNumber(const QString& text)
{
    return numberShown(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

double boxValue(const BoxText& box)
{
    return box.number ? *box.number : boxNumber(box.text);
}

std::optional<Spectrum> spectrumFrom(const PageTexts& texts)
{
    std::optional<Spectrum> spectrum;
    for (const BoxText& t : texts) {
        if (t.box != TextBox::Text7 && t.box != TextBox::Text8)
            continue;
        if (t.index < 0 || t.index >= 3 * kSpectrumOrders)
            continue;
        // The orders follow one another phase by phase: with 30 orders, index 65 gives phase 65 /
        // 30 = 2 and slot 65 % 30 = 5, which is order 7.
        const int phase = t.index / kSpectrumOrders;
        if (!spectrum) {
            spectrum.emplace();
            spectrum->phase = phase;
        }
        if (phase != spectrum->phase)
            continue;
        const auto order = static_cast<std::size_t>(t.index % kSpectrumOrders);
        const bool voltage = t.box == TextBox::Text7;
        (voltage ? spectrum->voltageText : spectrum->currentText)[order] = t.text;
        (voltage ? spectrum->voltage : spectrum->current)[order] = boxValue(t);
    }
    return spectrum;
}

} // namespace vantrel::ui
