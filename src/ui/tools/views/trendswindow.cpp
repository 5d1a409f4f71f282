/*
 * Draws the ticked boxes of the basic-parameters page as curves, from live points or from a
 * recorded session. One chart serves both: showLive() and showRecorded() hand it the history to
 * draw and change the source label and the Live button to match. The ticks in the list are the
 * only record of which boxes are followed, and applyChoice() carries them to the chart and locks
 * the unticked rows at the limit. Live pages go on into LiveTrends while a recording is shown, so
 * nothing polled meanwhile is lost to the live view.
 */
#include "trendswindow.h"

#include "acquisition/pollcycle.h"
#include "feedback/prompts.h"
#include "forms/forms.h"
#include "trendchart.h"
#include "viewtexts.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui {

namespace {

// Frequency, the phase A voltage and current, and the total active power: what an engineer
// watching a board looks at first.
constexpr int kFirstChoice[] = {0, 1, 4, 20};

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    forms::setControlName(button, QLatin1String(name));
    return button;
}

// The chooser used until setFileNameChooser() replaces it. Cancelling the dialog gives an empty
// name, which savePicture() takes as a request to do nothing.
QString askPictureName(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, QString::fromUtf8(text::tools::kSavePicture),
                                        QString::fromUtf8(text::tools::kPictureDefaultName),
                                        QString::fromUtf8(text::tools::kPictureFilter));
}

} // namespace

TrendsWindow::TrendsWindow(const PollCycle& poll, Prompts& prompts, QWidget* parent)
    : TrendsWindow(prompts, parent)
{
    connect(&poll, &PollCycle::pageDecoded, this, &TrendsWindow::showPage);
}

// The constructor delegated to only borrows its LiveTrends. The body runs after it and takes
// ownership through m_live, which points at the new object by then.
TrendsWindow::TrendsWindow(Prompts& prompts, QWidget* parent)
    : TrendsWindow(*new LiveTrends, prompts, parent)
{
    m_ownLive.reset(m_live);
}

TrendsWindow::TrendsWindow(LiveTrends& live, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_prompts(prompts), m_chooseFileName(askPictureName),
      m_live(&live)
{
    forms::setControlName(this, QStringLiteral("Trends"));
    setWindowTitle(QString::fromUtf8(text::tools::kTrends));

    auto* boxesLabel = new QLabel(QString::fromUtf8(text::tools::kTrendBoxes), this);
    m_boxes = new QListWidget(this);
    forms::setControlName(m_boxes, QStringLiteral("TrendBoxes"));
    boxesLabel->setBuddy(m_boxes);
    m_boxes->setAccessibleName(QString::fromUtf8(text::tools::kTrendBoxes));
    for (const TrendBox& box : trendBoxes()) {
        auto* item = new QListWidgetItem(box.caption, m_boxes);
        item->setData(Qt::UserRole, box.index);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool chosen = std::find(std::begin(kFirstChoice), std::end(kFirstChoice),
                                      box.index) != std::end(kFirstChoice);
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
    // Asked for only once the rows are in, because the hint is worked out from their captions.
    m_boxes->setMinimumWidth(m_boxes->sizeHintForColumn(0) + 40);

    m_chart = new TrendChart(this);
    forms::setControlName(m_chart, QStringLiteral("TrendChart"));
    m_chart->setHistory(&m_live->history());
    connect(m_live, &LiveTrends::changed, this, &TrendsWindow::liveChanged);

    m_source = new QLabel(QString::fromUtf8(text::tools::kLiveSource), this);
    m_source->setToolTip(QString::fromUtf8(text::tools::kLiveKept));
    forms::setControlName(m_source, QStringLiteral("TrendsSource"));

    auto* zoomIn = makeButton(this, "TrendsZoomIn", text::tools::kZoomIn);
    auto* zoomOut = makeButton(this, "TrendsZoomOut", text::tools::kZoomOut);
    auto* whole = makeButton(this, "TrendsWholeRange", text::tools::kWholeRange);
    auto* save = makeButton(this, "TrendsSavePicture", text::tools::kSavePicture);
    m_liveButton = makeButton(this, "TrendsLive", text::tools::kLive);
    // The window opens on the live points, so there is nothing to go back to until showRecorded()
    // enables this.
    m_liveButton->setEnabled(false);
    m_recordedButton = makeButton(this, "TrendsRecorded", text::tools::kRecordedSession);
    m_recordedButton->hide();
    // m_chooseRecorded is looked up at each click, so a chooser set or replaced later needs no new
    // connection.
    connect(m_recordedButton, &QPushButton::clicked, this, [this] {
        if (m_chooseRecorded)
            m_chooseRecorded();
    });
    connect(zoomIn, &QPushButton::clicked, m_chart, &TrendChart::zoomIn);
    connect(zoomOut, &QPushButton::clicked, m_chart, &TrendChart::zoomOut);
    connect(whole, &QPushButton::clicked, m_chart, &TrendChart::showWholeRange);
    connect(save, &QPushButton::clicked, this, &TrendsWindow::savePicture);
    connect(m_liveButton, &QPushButton::clicked, this, &TrendsWindow::showLive);
    // Connected after the list is filled, so the first ticks do not each run applyChoice(). The
    // single call at the end of the constructor covers them.
    connect(m_boxes, &QListWidget::itemChanged, this, &TrendsWindow::onBoxChanged);

    auto* side = new QVBoxLayout;
    side->addWidget(boxesLabel);
    side->addWidget(m_boxes, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {zoomIn, zoomOut, whole, m_liveButton, m_recordedButton, save})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* main = new QVBoxLayout;
    main->addWidget(m_source);
    main->addWidget(m_chart, 1);
    main->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(side);
    layout->addLayout(main, 1);
    resize(1100, 640);
    applyChoice();
}

void TrendsWindow::showPage(const DecodedPage& page)
{
    m_live->add(page);
}

// While a recording is shown the live history grows without a redraw. showLive() hands that
// history to the chart again, with the points added meanwhile.
void TrendsWindow::liveChanged()
{
    if (m_showingLive)
        m_chart->historyChanged();
}

void TrendsWindow::showRecorded(const QString& title, std::vector<TimedTexts> polls)
{
    // A series never lets time go back: points at 3000 and then 1000 ms would both be kept at
    // 3000. Sorting first keeps every poll at its own time, and the stable sort leaves polls of
    // equal time in the order given.
    std::stable_sort(polls.begin(), polls.end(),
                     [](const TimedTexts& a, const TimedTexts& b) { return a.timeMs < b.timeMs; });
    // One slot per poll lets each box keep a point from every poll, so the ring drops none of the
    // session. An empty session still gets a ring of one.
    m_recorded = TrendHistory(std::max<std::size_t>(polls.size(), 1));
    for (const TimedTexts& poll : polls)
        m_recorded.add(poll.timeMs, poll.texts);
    m_showingLive = false;
    // m_recorded keeps its address from one session to the next while its points are replaced, so
    // the view is also reset to the whole of the new range.
    m_chart->setHistory(&m_recorded);
    m_chart->showWholeRange();
    m_source->setText(QString::fromUtf8(text::tools::kRecordedSource).arg(title));
    m_liveButton->setEnabled(true);
}

void TrendsWindow::setRecordedSessionChooser(std::function<void()> choose)
{
    m_chooseRecorded = std::move(choose);
    // An empty function hides the button again.
    m_recordedButton->setVisible(static_cast<bool>(m_chooseRecorded));
}

void TrendsWindow::showLive()
{
    m_showingLive = true;
    m_chart->setHistory(&m_live->history());
    m_chart->showWholeRange();
    m_source->setText(QString::fromUtf8(text::tools::kLiveSource));
    m_liveButton->setEnabled(false);
}

std::vector<int> TrendsWindow::chosenBoxes() const
{
    std::vector<int> chosen;
    for (int row = 0; row < m_boxes->count(); ++row) {
        const QListWidgetItem* item = m_boxes->item(row);
        if (item->checkState() == Qt::Checked)
            chosen.push_back(item->data(Qt::UserRole).toInt());
    }
    return chosen;
}

void TrendsWindow::chooseBoxes(const std::vector<int>& indices)
{
    // Without this each changed tick would run applyChoice() on a half-made choice. The one call
    // after the loop sees the finished one.
    const QSignalBlocker quiet(m_boxes);
    std::size_t taken = 0;
    for (int row = 0; row < m_boxes->count(); ++row) {
        QListWidgetItem* item = m_boxes->item(row);
        // Rows are walked in list order, so when eight indices are asked for, the first six in the
        // list are ticked, whatever their order in `indices`. Repeated indices count once and
        // unknown ones match no row.
        const bool wanted = std::find(indices.begin(), indices.end(),
                                      item->data(Qt::UserRole).toInt()) != indices.end() &&
                            taken < kMaxTrends;
        taken += wanted ? 1 : 0;
        item->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
    }
    applyChoice();
}

void TrendsWindow::onBoxChanged()
{
    applyChoice();
}

void TrendsWindow::applyChoice()
{
    const std::vector<int> chosen = chosenBoxes();
    std::vector<TrendBox> boxes;
    // Walking trendBoxes() rather than the ticks gives the chart its boxes in page order, together
    // with their captions.
    for (const TrendBox& box : trendBoxes()) {
        if (std::find(chosen.begin(), chosen.end(), box.index) != chosen.end())
            boxes.push_back(box);
    }
    m_chart->setBoxes(boxes);
    // With six chosen the others cannot be ticked, so the limit is seen rather than refused.
    const bool full = chosen.size() >= kMaxTrends;
    // Changing an item's flags also emits itemChanged, which would lead through onBoxChanged()
    // back into this method.
    const QSignalBlocker quiet(m_boxes);
    for (int row = 0; row < m_boxes->count(); ++row) {
        QListWidgetItem* item = m_boxes->item(row);
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
        // Ticked rows stay enabled at the limit, or none could be unticked. Unticking one of six
        // leaves five, `full` becomes false and every row opens again.
        if (!full || item->checkState() == Qt::Checked)
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
    }
}

void TrendsWindow::savePicture()
{
    QString name = m_chooseFileName(this);
    if (name.isEmpty())
        return;
    // "board.PNG" is kept as it is, "board" becomes "board.png" and "run.1" becomes "run.1.png".
    if (QFileInfo(name).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
        name += QStringLiteral(".png");
    // The picture is the chart widget as it stands, at its present size and zoom. The format is
    // named outright, so it does not depend on the suffix.
    if (!m_chart->grab().save(name, "PNG"))
        m_prompts.inform(QString::fromUtf8(text::tools::kPictureNotSaved).arg(name),
                         QString::fromUtf8(text::tools::kTrends));
}

} // namespace vantrel::ui
