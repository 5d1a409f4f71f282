#pragma once

#include "acquisition/decoders.h"
#include "acquisition/pagecatalogue.h"

#include <QString>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace vantrel::ui {

inline constexpr int kSpectrumOrders = catalogue::kOrders;

// The harmonic content of one phase, orders 2 to 31, as one reply's boxes show it.
struct Spectrum {
    int phase = 0; // 0, 1, 2 for A, B, C
    // Indexed by order - 2. The text is the box's text; the value is the number it shows, NaN for
    // a box the reply did not fill or a text that is not a number.
    std::array<QString, kSpectrumOrders> voltageText;
    std::array<QString, kSpectrumOrders> currentText;
    std::array<double, kSpectrumOrders> voltage;
    std::array<double, kSpectrumOrders> current;

    Spectrum()
    {
        voltage.fill(std::numeric_limits<double>::quiet_NaN());
        current.fill(std::numeric_limits<double>::quiet_NaN());
    }
};

// The spectrum in a page's texts: the phase is the one of the first harmonics box, and only
// that phase's boxes are taken. nullopt when the texts hold no harmonics box (another page).
std::optional<Spectrum> spectrumFrom(const PageTexts& texts);

// A box's text as a number, as the decoders write numbers ("50.5", "-0.125"); NaN otherwise.
double boxNumber(const QString& text);

// The number a box shows: the one its decoder gave, or for texts that come without one (recorded
// readings) its text read as a number; NaN for words.
double boxValue(const BoxText& box);

} // namespace vantrel::ui
