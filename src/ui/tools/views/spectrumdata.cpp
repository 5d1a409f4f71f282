#include "spectrumdata.h"

#include <charconv>

namespace vantrel::ui {

double boxNumber(const QString& text)
{
    // The decoders write plain decimals in the C locale; std::from_chars reads exactly those, and
    // at every poll of every box it is many times cheaper than QString::toDouble.
    std::array<char, 64> ascii{};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() >= static_cast<qsizetype>(ascii.size()))
        return std::numeric_limits<double>::quiet_NaN();
    std::size_t n = 0;
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7F)
            return std::numeric_limits<double>::quiet_NaN();
        ascii[n++] = static_cast<char>(c.unicode());
    }
    double v = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + n, v);
    const bool whole = error == std::errc{} && end == ascii.data() + n;
    return whole && std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

std::optional<Spectrum> spectrumFrom(const PageTexts& texts)
{
    std::optional<Spectrum> spectrum;
    for (const BoxText& t : texts) {
        if (t.box != TextBox::Text7 && t.box != TextBox::Text8)
            continue;
        if (t.index < 0 || t.index >= 3 * kSpectrumOrders)
            continue;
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
        (voltage ? spectrum->voltage : spectrum->current)[order] = boxNumber(t.text);
    }
    return spectrum;
}

} // namespace vantrel::ui
