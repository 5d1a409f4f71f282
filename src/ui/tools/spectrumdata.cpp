/*
 * Turns the texts of a page's boxes into one phase's voltage and current spectrum, keeping each
 * text beside its parsed number.
 */
#include "spectrumdata.h"

namespace vantrel::ui {

double boxNumber(const QString& text)
{
    // QString::toDouble reads the C locale whatever the user's is, as the decoders write.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

std::optional<Spectrum> spectrumFrom(const PageTexts& texts)
{
    std::optional<Spectrum> spectrum;
    for (const BoxText& t : texts) {
        if (t.box != TextBox::Text7 && t.box != TextBox::Text8)
            continue;
        if (t.index < 0 || t.index >= 3 * kSpectrumOrders)
            continue;
        // Phases lie one after another: index kSpectrumOrders + 2 is phase 1, slot 2.
        const int phase = t.index / kSpectrumOrders;
        if (!spectrum) {
            spectrum.emplace();
            spectrum->phase = phase;
        }
        // The first usable box fixes the phase; boxes of other phases are dropped.
        if (phase != spectrum->phase)
            continue;
        const auto order = static_cast<std::size_t>(t.index % kSpectrumOrders);
        const bool voltage = t.box == TextBox::Text7;
        (voltage ? spectrum->voltageText : spectrum->currentText)[order] = t.text;
        (voltage ? spectrum->voltage : spectrum->current)[order] = boxNumber(t.text);
    }
    return spectrum;
}

} // namespace vantrel::ui
