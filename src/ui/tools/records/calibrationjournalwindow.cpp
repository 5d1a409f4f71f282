/*
 * Shows the journal as a filtered table with the chosen entry's details below it, and lines for
 * the copy, owner and check states. A refresh reads the board identities first, refills their list
 * and then sets the filter on the model; its pages come back through pageArrived, which fits the
 * columns and restores the chosen row. Results arrive by callback or signal, so nothing here may
 * count on data being present right after a request. Three flags tie the steps together: one mutes
 * the filter during refilling, one marks the first page after a reset, and one limits problem
 * boxes.
 */
#include "calibrationjournalwindow.h"

#include "forms/forms.h"
#include "journalstatus.h"
#include "outcomedelegate.h"
#include "records/journalmodel.h"
#include "records/journalquery.h"
#include "records/records.h"
#include "recordswindowtexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui {

namespace {

// The filters' dates are the bench's own, as the status bar shows them.
qint64 startOfLocalDay(const QDate& date)
{
    // startOfDay gives the first moment the local day has, which is not 00:00 where a clock change
    // skips midnight.
    return date.startOfDay().toMSecsSinceEpoch();
}

// The key by which an entry is found again after a reload, when its row number may have changed.
// Entries without a uid are known by their numeric id.
QString uidOf(const records::JournalRow& row)
{
    return row.uid.isEmpty() ? QString::number(row.id) : row.uid;
}

// Names a widget and hands it back, so that the constructor's initializer list can create and name
// each one in a single expression.
template <typename W> W* named(W* widget, const char* name)
{
    forms::setControlName(widget, QString::fromLatin1(name));
    return widget;
}

// COM entry filter: the item's data is the entry, an empty string for "none", and invalid for
// "All".
constexpr const char* kComEntries[] = {"COM1", "COM2", "COM6"};

} // namespace

CalibrationJournalWindow::CalibrationJournalWindow(records::Records& records, RecordsSeams seams,
                                                   QWidget* parent)
    : QWidget(parent, Qt::Window), m_records(records), m_seams(std::move(seams)),
      m_model(new records::JournalModel(records, this)),
      m_fromOn(named(new QCheckBox(QString::fromUtf8(recordstext::kFrom), this), "JournalFromOn")),
      m_from(named(new QDateEdit(this), "JournalFrom")),
      m_untilOn(named(new QCheckBox(QString::fromUtf8(recordstext::kTo), this), "JournalToOn")),
      m_until(named(new QDateEdit(this), "JournalTo")),
      m_comEntry(named(new QComboBox(this), "JournalComEntry")),
      m_board(named(new QComboBox(this), "JournalBoard")),
      m_table(named(new QTableView(this), "JournalTable")),
      m_details(named(new QPlainTextEdit(this), "JournalDetails")),
      m_copyDetails(named(new QPushButton(QString::fromUtf8(recordstext::kCopyDetails), this),
                          "JournalCopyDetails")),
      m_export(named(new QPushButton(QString::fromUtf8(recordstext::kExportCsv), this),
                     "JournalExport")),
      m_check(named(new QPushButton(QString::fromUtf8(recordstext::kCheckJournal), this),
                    "JournalCheck")),
      m_copyLine(named(new QLabel(this), "JournalCopyStatus")),
      m_ownerLine(named(new QLabel(this), "JournalOwnerWarning")),
      m_verifyLine(named(new QLabel(this), "JournalVerifyStatus"))
{
    forms::setControlName(this, QStringLiteral("CalibrationJournal"));
    setWindowTitle(QString::fromUtf8(recordstext::kCalibrationJournalTitle));

    const QDate today = QDate::currentDate();
    for (QDateEdit* edit : {m_from, m_until}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setDate(today);
        // The date fields start disabled to match their unchecked boxes; currentFilter ignores a
        // date whose box is not checked.
        edit->setEnabled(false);
    }
    m_from->setAccessibleName(QString::fromUtf8(recordstext::kFrom));
    m_until->setAccessibleName(QString::fromUtf8(recordstext::kTo));

    m_comEntry->addItem(QString::fromUtf8(recordstext::kAll));
    for (const char* entry : kComEntries)
        m_comEntry->addItem(QString::fromLatin1(entry), QString::fromLatin1(entry));
    m_comEntry->addItem(QString::fromUtf8(recordstext::kNoComEntry), QString(QLatin1String("")));
    m_comEntry->setAccessibleName(QString::fromUtf8(recordstext::kComEntry));
    // The list holds just this item until the first refresh delivers the identities to showBoards.
    m_board->addItem(QString::fromUtf8(recordstext::kAll));
    m_board->setAccessibleName(QString::fromUtf8(recordstext::kBoard));
    m_board->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(records::JournalModel::Outcome, new OutcomeDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Every column as wide as its header and contents; the parameters take what is left (their
    // whole text is in the tooltip and the details), so the outcome is never scrolled out of view.
    QHeaderView* head = m_table->horizontalHeader();
    // Sized when rows arrive (fitColumns): a header in ResizeToContents mode measures only the
    // rows laid out by then, which right after an insert may be none.
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setSectionResizeMode(records::JournalModel::Parameters, QHeaderView::Stretch);
    head->setStretchLastSection(false);
    // Hidden until pageArrived learns from the model that there are several benches.
    m_table->setColumnHidden(records::JournalModel::Host, true);
    m_table->setAccessibleName(QString::fromUtf8(recordstext::kCalibrationJournalTitle));

    m_details->setReadOnly(true);
    m_details->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_details->setAccessibleName(QString::fromUtf8(recordstext::kDetails));
    m_details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_copyDetails->setEnabled(false);

    auto* comLabel = new QLabel(QString::fromUtf8(recordstext::kComEntry), this);
    comLabel->setBuddy(m_comEntry);
    auto* boardLabel = new QLabel(QString::fromUtf8(recordstext::kBoard), this);
    boardLabel->setBuddy(m_board);

    auto* filters = new QHBoxLayout;
    filters->addWidget(m_fromOn);
    filters->addWidget(m_from);
    filters->addWidget(m_untilOn);
    filters->addWidget(m_until);
    filters->addWidget(new QLabel(QString::fromUtf8(recordstext::kLocalDates), this));
    filters->addSpacing(12);
    filters->addWidget(comLabel);
    filters->addWidget(m_comEntry);
    filters->addSpacing(12);
    filters->addWidget(boardLabel);
    filters->addWidget(m_board, 1);

    for (QLabel* line : {m_copyLine, m_ownerLine, m_verifyLine}) {
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Colour and a word: the warnings say what they are in their text too.
    m_ownerLine->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    m_ownerLine->hide();

    auto* lines = new QVBoxLayout;
    lines->addWidget(m_copyLine);
    lines->addWidget(m_ownerLine);
    lines->addWidget(m_verifyLine);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(lines, 1);
    buttons->addWidget(m_check, 0, Qt::AlignBottom);
    buttons->addWidget(m_export, 0, Qt::AlignBottom);

    auto* detailsBox = new QWidget(this);
    auto* detailsLayout = new QVBoxLayout(detailsBox);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto* detailsHead = new QHBoxLayout;
    auto* detailsLabel = new QLabel(QString::fromUtf8(recordstext::kDetails), detailsBox);
    detailsLabel->setBuddy(m_details);
    detailsHead->addWidget(detailsLabel, 1);
    detailsHead->addWidget(m_copyDetails);
    detailsLayout->addLayout(detailsHead);
    detailsLayout->addWidget(m_details, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("JournalSplit"));
    split->addWidget(m_table);
    split->addWidget(detailsBox);
    // Extra height is shared three to two between the table and the details.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    resize(1180, 640);

    // The signals are connected after the fields are filled: the addItem and setDate calls above
    // would otherwise run applyFilter while the window is still being built.
    connect(m_fromOn, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_untilOn, &QCheckBox::toggled, m_until, &QWidget::setEnabled);
    for (QCheckBox* box : {m_fromOn, m_untilOn})
        connect(box, &QCheckBox::toggled, this, &CalibrationJournalWindow::applyFilter);
    for (QDateEdit* edit : {m_from, m_until})
        connect(edit, &QDateEdit::dateChanged, this, &CalibrationJournalWindow::applyFilter);
    for (QComboBox* box : {m_comEntry, m_board}) {
        connect(box, &QComboBox::currentIndexChanged, this, &CalibrationJournalWindow::applyFilter);
    }
    connect(m_export, &QPushButton::clicked, this, &CalibrationJournalWindow::exportCsv);
    connect(m_model, &records::JournalModel::problemOccurred, this,
            &CalibrationJournalWindow::showProblem);
    // A reset leaves no current row, so showChosen clears the details but returns before it
    // touches m_chosen. The entry is thus remembered until the first page of the new rows arrives.
    connect(m_model, &records::JournalModel::modelReset, this, [this] {
        m_firstPageDue = true;
        showChosen();
    });
    connect(m_model, &records::JournalModel::pageArrived, this,
            &CalibrationJournalWindow::pageArrived);
    // The selection model is the one setModel created, so this connection has to come after that
    // call; setting another model would lose it.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CalibrationJournalWindow::showChosen);
    connect(m_copyDetails, &QPushButton::clicked, this, &CalibrationJournalWindow::copyDetails);

    // A hidden window skips the read, since showEvent refreshes it when it is next shown.
    const auto refreshWhenShown = [this] {
        if (isVisible())
            refresh();
    };
    connect(&records, &records::Records::journalChanged, this, refreshWhenShown);
    connect(&records, &records::Records::copyStatusChanged, this,
            &CalibrationJournalWindow::showCopyStatus);
    connect(&records, &records::Records::verified, this, &CalibrationJournalWindow::showVerified);
    connect(m_check, &QPushButton::clicked, this, [this] {
        // Keeps a second check from being asked for while one runs. showVerified enables the
        // button again when the records report the result.
        m_check->setEnabled(false);
        m_records.verify(this, {});
    });
    // Both lines are filled from the records' present state, because signals sent before this
    // window existed were not heard.
    showCopyStatus();
    showVerified();
}

// Builds the filter from the widgets as they stand. Fields left unset do not restrict the entries:
// an unchecked date and an "All" item, whose data is invalid, both leave theirs unset.
records::JournalFilter CalibrationJournalWindow::currentFilter() const
{
    records::JournalFilter filter;
    if (m_fromOn->isChecked())
        filter.fromUtcMs = startOfLocalDay(m_from->date());
    // The end is the start of the following day: with From and To both on the 5th, the range runs
    // from the start of the 5th to the start of the 6th.
    if (m_untilOn->isChecked())
        filter.untilUtcMs = startOfLocalDay(m_until->date().addDays(1)); // the whole last day
    if (const QVariant entry = m_comEntry->currentData(); entry.isValid())
        filter.portEntry = entry.toString();
    if (const QVariant board = m_board->currentData(); board.isValid())
        filter.boardIdentity = board.toString();
    return filter;
}

// Starts the chain that reloads the window. If the identities cannot be read, it stops at the
// problem box: the filter is not set again and refreshed() is not emitted.
void CalibrationJournalWindow::refresh()
{
    // Each refresh may show one problem box again.
    m_problemShown = false;
    m_records.journalBoardIdentities(
        this, [this](std::optional<QStringList> boards, const QString& problem) {
            if (!boards) {
                showProblem(problem);
                return;
            }
            showBoards(*boards);
            emit refreshed();
        });
}

void CalibrationJournalWindow::showBoards(const QStringList& boards)
{
    {
        // Refilled without filtering on every change, then filtered once.
        m_filling = true;
        // The choice is kept by its data and not by its index, because the new list may place the
        // same board elsewhere.
        const QVariant chosen = m_board->currentData();
        m_board->clear();
        m_board->addItem(QString::fromUtf8(recordstext::kAll));
        for (const QString& board : boards)
            m_board->addItem(board, board);
        // findData gives -1 for a board that is no longer listed, and the choice then falls back
        // to index 0, "All". An invalid chosen value means that "All" was selected already.
        const int at = chosen.isValid() ? m_board->findData(chosen) : 0;
        m_board->setCurrentIndex(at < 0 ? 0 : at);
        m_filling = false;
    }
    // Runs whether or not the choice changed, as this is the only step of a refresh that reaches
    // the model.
    m_model->setFilter(currentFilter());
}

void CalibrationJournalWindow::applyFilter()
{
    // While showBoards refills the list, clear() and addItem change the current index and call
    // this slot; acting on that would filter by a half-filled list.
    if (!m_filling)
        m_model->setFilter(currentFilter());
}

void CalibrationJournalWindow::fitColumns()
{
    // The widest of the header and the first rows' texts (those a reader sees on opening).
    const QFontMetrics cells(m_table->font());
    // Measuring stops at one page of rows, so the cost does not grow as further pages are loaded.
    const int rows = std::min(m_model->rowCount(), records::JournalModel::kPageSize);
    // Room for the style's margin on both sides plus 8 pixels. With a style margin of 2 this is
    // 12, so a text 85 wide under a header of 60 gives a column of 97.
    const int margin =
        2 * m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 8;
    for (int column = 0; column < records::JournalModel::ColumnCount; ++column) {
        // This column stretches over the remaining width, so a width set here would serve no
        // purpose.
        if (column == records::JournalModel::Parameters)
            continue;
        int width = m_table->horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = m_model->index(row, column);
            QFont font = m_table->font();
            // Entries marked as failed are measured in bold, so that their column has room for
            // bold text.
            if (index.data(records::JournalModel::FailedRole).toBool())
                font.setBold(true);
            width = std::max(width, QFontMetrics(font).horizontalAdvance(index.data().toString()) +
                                        margin);
        }
        m_table->setColumnWidth(column, width);
    }
}

// Runs for each page the model delivers. The columns are fitted every time, but the selection is
// restored only for the first page after a reset; otherwise scrolling down would throw the reader
// back to the chosen row.
void CalibrationJournalWindow::pageArrived()
{
    // This comes before the fitting because a header gives a hidden section a size hint of 0.
    m_table->setColumnHidden(records::JournalModel::Host, !m_model->severalBenches());
    fitColumns();
    if (!m_firstPageDue)
        return;
    // Cleared even when the page is empty, so the restoring is tried once for each reset.
    m_firstPageDue = false;
    // The entry chosen before the reload if it is still listed, else the newest.
    int row = 0;
    // Looks only through the rows loaded so far. A chosen entry that lies on a later page is not
    // found, and row 0 is taken.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (uidOf(m_model->entry(i)) == m_chosen) {
            row = i;
            break;
        }
    }
    if (m_model->rowCount() == 0)
        return;
    // Making the row current calls showChosen, which fills the details and stores the entry as the
    // new m_chosen.
    m_table->setCurrentIndex(m_model->index(row, records::JournalModel::Time));
    m_table->scrollTo(m_model->index(row, records::JournalModel::Time));
}

void CalibrationJournalWindow::showChosen()
{
    const QModelIndex current = m_table->currentIndex();
    // Besides an empty selection, this catches a current index that points past the rows the model
    // now has, so entry() is not asked for a missing row.
    if (!current.isValid() || current.row() >= m_model->rowCount()) {
        m_details->clear();
        m_copyDetails->setEnabled(false);
        return;
    }
    const records::JournalRow& row = m_model->entry(current.row());
    // Updated only when an entry is really shown, so that clearing the details does not forget it.
    m_chosen = uidOf(row);
    m_details->setPlainText(records::journalDetailsText(row));
    m_copyDetails->setEnabled(true);
}

void CalibrationJournalWindow::copyDetails()
{
    // With no details shown, the clipboard keeps what it held.
    if (!m_details->toPlainText().isEmpty())
        QApplication::clipboard()->setText(m_details->toPlainText());
}

void CalibrationJournalWindow::exportCsv()
{
    // An empty path means that the dialog was cancelled; nothing is written and exported() is not
    // emitted.
    const QString path = m_seams.askSaveFileName(this, QString::fromUtf8(recordstext::kExportCsv),
                                                 QString::fromUtf8(recordstext::kJournalFileName));
    if (path.isEmpty())
        return;
    m_records.exportJournalCsvFile(
        m_model->filter(), path, this, [this](bool done, const QString& problem) {
            if (!done) {
                // Goes straight to the seam and not through showProblem, whose one box for each
                // refresh could swallow a failed export.
                m_seams.showProblem(this, QString::fromUtf8(recordstext::kCalibrationJournalTitle),
                                    problem);
            }
            emit exported(done);
        });
}

void CalibrationJournalWindow::showEvent(QShowEvent* event)
{
    // The base class runs first, then the read, which brings in whatever changed while the window
    // was hidden.
    QWidget::showEvent(event);
    refresh();
}

void CalibrationJournalWindow::showCopyStatus()
{
    const records::CopyStatus& status = m_records.copyStatus();
    // Rows that reached the workshop since: its list has changed.
    const qint64 copiedTo = status.mark ? status.mark->chainSeq : 0;
    // Without a mark the value is 0. A mark that moves from 40 to 42 reloads the list if it came
    // from the workshop, while a new status with the same mark changes only the lines below.
    if (copiedTo != m_copiedTo) {
        m_copiedTo = copiedTo;
        if (isVisible() && m_model->fromWorkshop())
            refresh();
    }
    m_copyLine->setText(copyStatusText(status));
    m_copyLine->setToolTip(status.problem);
    const QString owner = ownerWarningText(status);
    m_ownerLine->setText(owner);
    // An empty warning hides the line, so it takes no space in the layout.
    m_ownerLine->setVisible(!owner.isEmpty());
}

// Before any check there is no report: the status text is given null, the line stays uncoloured
// and the tooltip is empty.
void CalibrationJournalWindow::showVerified()
{
    const std::optional<records::VerifyReport>& report = m_records.lastVerify();
    m_verifyLine->setText(
        verifyStatusText(report ? &*report : nullptr, m_records.lastVerifyUtcMs()));
    const bool broken = report && !report->intact();
    m_verifyLine->setStyleSheet(broken ? QStringLiteral("QLabel { color: #c00000; }") : QString());
    m_verifyLine->setToolTip(report ? report->lines().join(QLatin1Char('\n')) : QString());
    // Reached for a good and a bad result alike, so the button disabled by the click becomes
    // usable again.
    m_check->setEnabled(true);
}

void CalibrationJournalWindow::showProblem(const QString& text)
{
    // The board list and the table are read apart; one box says why they cannot be.
    if (m_problemShown)
        return;
    // Further problems are dropped until the next refresh clears the flag; changing a filter does
    // not clear it.
    m_problemShown = true;
    m_seams.showProblem(this, QString::fromUtf8(recordstext::kCalibrationJournalTitle), text);
}

} // namespace vantrel::ui
