#pragma once

#include "acquisition/decoders.h"
#include "spectrumdata.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTableWidget;

namespace vantrel {

class PollCycle;

namespace ui {

class BarChart;

// "Harmonic Spectrum": bar charts of orders 2 to 31 for voltage and current of the phase whose
// harmonics page is polled, and the same values in a table. Each reply of a harmonics page
// replaces them; a reply of another page leaves them, marked as kept with their time.
class HarmonicSpectrumWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window even with a parent, fed by every page the poll cycle decodes.
    explicit HarmonicSpectrumWindow(const PollCycle& poll, QWidget* parent = nullptr);
    // Not fed by anything: showPage() is called by whoever has the pages.
    explicit HarmonicSpectrumWindow(QWidget* parent = nullptr);

    // A decoded page, marked with the time its reply was read.
    void showPage(const vantrel::DecodedPage& page);

    const std::optional<Spectrum>& spectrum() const { return m_spectrum; }
    qint64 spectrumTimeMs() const { return m_timeMs; }
    // Whether the spectrum shown is kept from an earlier reply while another page is polled.
    bool isKept() const { return m_kept; }

    BarChart* voltageChart() const { return m_voltage; }
    BarChart* currentChart() const { return m_current; }
    QTableWidget* table() const { return m_table; }
    QLabel* caption() const { return m_caption; }

private:
    void refresh();

    std::optional<Spectrum> m_spectrum;
    qint64 m_timeMs = 0;
    bool m_kept = false;
    QLabel* m_caption = nullptr;
    BarChart* m_voltage = nullptr;
    BarChart* m_current = nullptr;
    QTableWidget* m_table = nullptr;
};

} // namespace ui
} // namespace vantrel
