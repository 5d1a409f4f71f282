#include "linetrafficwindow.h"

#include "cachedtextdelegate.h"
#include "forms/forms.h"
#include "link/linetap.h"
#include "viewtexts.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel::ui {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    forms::setControlName(button, QLatin1String(name));
    return button;
}

} // namespace

LineTrafficWindow::LineTrafficWindow(LineTap& tap, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tap(tap)
{
    forms::setControlName(this, QStringLiteral("LineTraffic"));
    setWindowTitle(QString::fromUtf8(text::tools::kLineTraffic));

    m_table = new QTableView(this);
    forms::setControlName(m_table, QStringLiteral("TrafficTable"));
    m_table->setAccessibleName(QString::fromUtf8(text::tools::kTrafficTableName));
    m_table->setModel(&m_model);
    m_table->setItemDelegate(new CachedTextDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(true);
    m_table->setTextElideMode(Qt::ElideNone);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    // Row heights are worked out here from the wrap, never measured row by row: measuring 2,000
    // rows at every new one would cost more than the poll it shows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* head = m_table->horizontalHeader();
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setSectionResizeMode(TrafficModel::Bytes, QHeaderView::Stretch);
    const QFontMetrics fm(font());
    m_table->setColumnWidth(TrafficModel::Time,
                            fm.horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    m_table->setColumnWidth(TrafficModel::Direction,
                            fm.horizontalAdvance(QString::fromUtf8(text::tools::kReceived)) + 24);
    m_table->setColumnWidth(
        TrafficModel::Note,
        fm.horizontalAdvance(QStringLiteral("Communication Error1 !Command:102")) + 16);
    connect(head, &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        // The header tells the new width before the view answers it.
        if (section == TrafficModel::Bytes)
            fitBytesColumn(width);
    });

    // The table's own copy would take the current cell only.
    m_table->installEventFilter(this);

    m_pause = makeButton(this, "TrafficPause", text::tools::kPause);
    m_pause->setCheckable(true);
    auto* clearButton = makeButton(this, "TrafficClear", text::tools::kClear);
    auto* copyButton = makeButton(this, "TrafficCopy", text::tools::kCopy);
    connect(m_pause, &QPushButton::toggled, this, &LineTrafficWindow::setPaused);
    connect(clearButton, &QPushButton::clicked, this, &LineTrafficWindow::clear);
    connect(copyButton, &QPushButton::clicked, this, &LineTrafficWindow::copySelection);

    auto* kept = new QLabel(QString::fromUtf8(text::tools::kTrafficKept)
                                .arg(QLocale().toString(qulonglong(LineTap::kCapacity))),
                            this);
    forms::setControlName(kept, QStringLiteral("TrafficKept"));
    kept->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pause);
    buttons->addWidget(clearButton);
    buttons->addWidget(copyButton);
    buttons->addSpacing(12);
    buttons->addWidget(kept, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(1000, 560);

    connect(&m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { fitRows(first, last); });
    // Newest last, and the view follows it unless the reader has scrolled up. Only the reader's
    // own scrolling decides: the range of the bar is laid out later than rows come in.
    QScrollBar* bar = m_table->verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar] { m_followNewest = bar->sliderPosition() >= bar->maximum(); });
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(kShowDelayMs);
    connect(&m_showTimer, &QTimer::timeout, this, &LineTrafficWindow::showPending);
    connect(&m_tap, &LineTap::rowAdded, this, &LineTrafficWindow::take);
    fitBytesColumn(m_table->columnWidth(TrafficModel::Bytes));
    takeAll(m_tap.rowsAfter(0));
}

bool LineTrafficWindow::isPaused() const
{
    return m_pause->isChecked();
}

void LineTrafficWindow::setPaused(bool paused)
{
    if (m_pause->isChecked() != paused) {
        m_pause->setChecked(paused); // comes back here through toggled
        return;
    }
    // Paused, the rows waiting are dropped: resuming takes them from the tap with the rest.
    m_pending.clear();
    m_showTimer.stop();
    if (!paused)
        takeAll(m_tap.rowsAfter(m_model.lastSequence()));
}

void LineTrafficWindow::clear()
{
    m_tap.clear();
    m_pending.clear();
    m_model.clear();
}

void LineTrafficWindow::copySelection()
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty())
        return;
    QApplication::clipboard()->setText(m_model.copyText(rows));
}

bool LineTrafficWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LineTrafficWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitBytesColumn(m_table->columnWidth(TrafficModel::Bytes));
    m_table->scrollToBottom();
}

void LineTrafficWindow::take(const TrafficRow& row)
{
    if (isPaused())
        return;
    // Rows wait a moment and go in together. At "0.5S" the event thread has no idle time in a
    // poll cycle, so every repaint lengthens it; a request and its reply then cost one repaint
    // rather than two, and the one comes after the reply pause rather than inside the few
    // milliseconds before the reply's first byte.
    m_pending.push_back(row);
    if (!m_showTimer.isActive())
        m_showTimer.start();
}

void LineTrafficWindow::showPending()
{
    m_showTimer.stop();
    takeAll(std::exchange(m_pending, {}));
}

void LineTrafficWindow::takeAll(const std::vector<TrafficRow>& rows)
{
    if (rows.empty())
        return;
    m_model.append(rows);
    if (m_followNewest)
        m_table->scrollToBottom();
}

void LineTrafficWindow::fitBytesColumn(int width)
{
    // Measured with fractional metrics: a fixed-width digit is rarely a whole number of pixels, and
    // rounding it down would let a line overrun the column and the view wrap it a second time.
    const QFontMetricsF fm(TrafficModel::bytesFont());
    const int margin =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1);
    const double room = width - margin - 4; // the grid line and some slack
    // n bytes read "FF FF ... FF": n - 1 of "FF " and a last "FF".
    const double pair = fm.horizontalAdvance(QStringLiteral("FF"));
    const double step = fm.horizontalAdvance(QStringLiteral("FF "));
    const int perLine = std::max(1, static_cast<int>((room - pair) / step) + 1);
    m_lineSpacing = std::max(fm.lineSpacing(), fm.height());
    m_vMargin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, m_table) + 1);
    m_oneLineHeight = std::max(rowHeightFor(1), QFontMetrics(m_table->font()).height() + m_vMargin);
    const bool changed = perLine != m_model.bytesPerLine();
    m_model.setBytesPerLine(perLine);
    if (changed && m_model.rowCount() > 0)
        fitRows(0, m_model.rowCount() - 1);
}

int LineTrafficWindow::rowHeightFor(int lines) const
{
    return static_cast<int>(std::ceil(lines * m_lineSpacing)) + m_vMargin + 1;
}

void LineTrafficWindow::fitRows(int first, int last)
{
    QHeaderView* rows = m_table->verticalHeader();
    for (int r = first; r <= last; ++r)
        rows->resizeSection(r, std::max(m_oneLineHeight, rowHeightFor(m_model.lineCount(r))));
}

} // namespace vantrel::ui
