/*
 * Shows the harmonic spectrum of one phase as two bar charts and a table. Each decoded page goes
 * through showPage, which either stores a new spectrum or marks the present one as kept from
 * earlier, and then refresh writes the stored state into the title, caption, charts and table. The
 * stored spectrum, its time and the kept flag are all that refresh reads, so they must be set
 * before it is called.
 */
#include "harmonicspectrumwindow.h"

#include "acquisition/pagecatalogue.h"
#include "acquisition/pollcycle.h"
#include "barchart.h"
#include "cachedtextdelegate.h"
#include "forms/forms.h"
#include "viewtexts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui {

namespace {

// The values are the table's column indexes and follow the order of its header labels.
enum Column { OrderColumn, VoltageColumn, CurrentColumn };

// Takes milliseconds since the epoch in UTC and gives the time of day in the local time zone.
QString timeOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

// The phase is used as an index without a check, so it must lie within the headings.
QString phaseName(int phase)
{
    return QLatin1String(catalogue::kPhaseHeadings[static_cast<std::size_t>(phase)]);
}

} // namespace

HarmonicSpectrumWindow::HarmonicSpectrumWindow(const PollCycle& poll, QWidget* parent)
    : HarmonicSpectrumWindow(parent)
{
    // Connected after the delegated constructor has built the controls, which showPage relies on.
    // With this window as the receiver, Qt drops the connection when it is destroyed.
    connect(&poll, &PollCycle::pageDecoded, this, &HarmonicSpectrumWindow::showPage);
}

// The Qt::Window flag makes this a window of its own even when it has a parent, which then still
// owns it.
HarmonicSpectrumWindow::HarmonicSpectrumWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    forms::setControlName(this, QStringLiteral("HarmonicSpectrum"));

    m_caption = new QLabel(this);
    forms::setControlName(m_caption, QStringLiteral("SpectrumCaption"));

    m_voltage = new BarChart(this);
    forms::setControlName(m_voltage, QStringLiteral("SpectrumVoltage"));
    m_voltage->setCaption(QLatin1String(catalogue::kVoltageColumn));
    m_current = new BarChart(this);
    forms::setControlName(m_current, QStringLiteral("SpectrumCurrent"));
    m_current->setCaption(QLatin1String(catalogue::kCurrentColumn));

    m_table = new QTableWidget(kSpectrumOrders, 3, this);
    forms::setControlName(m_table, QStringLiteral("SpectrumTable"));
    m_table->setAccessibleName(QString::fromUtf8(text::tools::kSpectrumTableName));
    m_table->setHorizontalHeaderLabels({QString::fromUtf8(text::tools::kOrderColumn),
                                        QLatin1String(catalogue::kVoltageColumn),
                                        QLatin1String(catalogue::kCurrentColumn)});
    m_table->verticalHeader()->hide();
    // A view does not take ownership of its delegate, so the table is made its parent to have it
    // deleted.
    m_table->setItemDelegate(new CachedTextDelegate(m_table));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    // Every cell gets its item here, since refresh sets texts on the items without testing for
    // null. Row r stands for order r plus the first order.
    for (int r = 0; r < kSpectrumOrders; ++r) {
        m_table->setItem(r, OrderColumn,
                         new QTableWidgetItem(QString::number(r + catalogue::kFirstOrder)));
        for (const int c : {VoltageColumn, CurrentColumn}) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    }
    // Sized once: fitting the columns to their contents at every reply would cost more than the
    // reply itself.
    m_table->resizeColumnsToContents();
    // The value cells are still empty when the columns are measured, so only the headers counted;
    // the minimum leaves room for the numbers to come.
    m_table->setColumnWidth(VoltageColumn, std::max(m_table->columnWidth(VoltageColumn), 90));
    m_table->setColumnWidth(CurrentColumn, std::max(m_table->columnWidth(CurrentColumn), 90));
    // Wide enough for the columns, both frame edges and a vertical scroll bar, so that extra
    // window width goes to the charts.
    m_table->setFixedWidth(m_table->horizontalHeader()->length() + 2 * m_table->frameWidth() +
                           m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);

    auto* charts = new QVBoxLayout;
    charts->addWidget(m_caption);
    charts->addWidget(m_voltage, 1);
    charts->addWidget(m_current, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(charts, 1);
    layout->addWidget(m_table);
    resize(980, 560);
    // Comes last because it writes to the controls made above; with no spectrum stored it shows
    // the waiting text.
    refresh();
}

void HarmonicSpectrumWindow::showPage(const DecodedPage& page)
{
    std::optional<Spectrum> s = spectrumFrom(page.boxes);
    // Only the first page without a spectrum causes a refresh. Later ones find the flag set, and
    // before any spectrum has come there is nothing to mark.
    if (!s) {
        // Another page is polled: keep what was there, say since when.
        if (m_spectrum && !m_kept) {
            m_kept = true;
            refresh();
        }
        return;
    }
    m_spectrum = std::move(s);
    m_timeMs = page.atUtcMs;
    // A new spectrum ends the kept state, so the charts get their normal colour back.
    m_kept = false;
    refresh();
}

void HarmonicSpectrumWindow::refresh()
{
    const QString title = QString::fromUtf8(text::tools::kHarmonicSpectrum);
    // Returns before the charts and the table, which are still empty at this point.
    if (!m_spectrum) {
        setWindowTitle(title);
        m_caption->setText(QString::fromUtf8(text::tools::kNoSpectrumYet));
        return;
    }
    const QString phase = phaseName(m_spectrum->phase);
    // This is the time of the page the spectrum came from, so a kept spectrum goes on showing when
    // it was read.
    const QString time = timeOf(m_timeMs);
    setWindowTitle(QStringLiteral("%1 - %2 - %3").arg(title, phase, time));
    m_caption->setText(
        QString::fromUtf8(m_kept ? text::tools::kSpectrumKept : text::tools::kSpectrumOf)
            .arg(phase, time));

    std::vector<QString> orders;
    for (int n = catalogue::kFirstOrder; n <= catalogue::kLastOrder; ++n)
        orders.push_back(QString::number(n));
    // Copies a container of any element type into the vector that setBars takes, for numbers and
    // texts alike.
    const auto asVector = [](const auto& a) { return std::vector(a.begin(), a.end()); };
    m_voltage->setBars(orders, asVector(m_spectrum->voltage), asVector(m_spectrum->voltageText));
    m_current->setBars(orders, asVector(m_spectrum->current), asVector(m_spectrum->currentText));
    m_voltage->setMuted(m_kept);
    m_current->setMuted(m_kept);
    // The table shows the spectrum's own texts rather than formatting the numbers again, so it
    // agrees with what hovering a bar shows.
    for (int r = 0; r < kSpectrumOrders; ++r) {
        const auto k = static_cast<std::size_t>(r);
        m_table->item(r, VoltageColumn)->setText(m_spectrum->voltageText[k]);
        m_table->item(r, CurrentColumn)->setText(m_spectrum->currentText[k]);
    }
}

} // namespace vantrel::ui
