/*
 * Judges one measuring point of a board at a time and records the outcome in the journal. The
 * widgets hold the entry: input() reads them, currentCheck() judges them by the settings last
 * loaded, preview() shows the outcome and record() stores it. Decoded pages arrive in takePage()
 * and feed m_readings, from which showMeterReading() offers a mean; it has to run before
 * preview(), which reads the field it fills. refresh() loads the board, the settings and the list
 * of checks again, when the window is shown, the visible window hears of a journal change, a board
 * identity is given or a check was recorded.
 */
#include "verifyboardwindow.h"

#include "acquisition/pollcycle.h"
#include "calibration/numberentry.h"
#include "forms/forms.h"
#include "records/records.h"
#include "settings/places.h"
#include "ui/tools/records/boardidentitydialog.h"
#include "verification/limits.h"
#include "verificationwindowtexts.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::ui {

namespace {

using verification::Load;
using verification::PointKind;
using verification::Stage;

// Names are read as Latin-1, so they have to stay plain ASCII; the widget is returned for use in
// the initializer list.
template <typename W> W* named(W* widget, const char* name)
{
    forms::setControlName(widget, QString::fromLatin1(name));
    return widget;
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Divides the kinds in two: voltage and current compare a reference reading with the meter's, the
// others take an error typed by the engineer. Visible fields, input and record all ask here, so
// that they agree on which fields count.
bool readsTheMeter(PointKind kind)
{
    return kind == PointKind::Voltage || kind == PointKind::Current;
}

// The journal's entries of one board read at a time for the list: far more checks than a board
// gets in a day.
constexpr int kListedEntries = 500;
// How often the meter's reading is looked at again when no page comes, so that a mean whose
// polls grew too old is no longer offered.
constexpr int kAgeCheckMs = 1000;

} // namespace

// Keeps a reference to the records, which therefore have to outlive the window, while the poll
// cycle is used just for its signal. Qt::Window makes this a window of its own even with a parent.
// The region box stays empty until kindChanged() fills it at the end.
VerifyBoardWindow::VerifyBoardWindow(records::Records& records, PollCycle& poll, RecordsSeams seams,
                                     std::function<QString()> devicePath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_records(records), m_seams(std::move(seams)),
      m_devicePath(std::move(devicePath)),
      m_boardText(named(new QLineEdit(this), "VerifyBoardIdentity")),
      m_giveBoard(named(new QPushButton(text(verifytext::kGiveBoard), this), "VerifyGiveBoard")),
      m_stage(named(new QComboBox(this), "VerifyStage")),
      m_load(named(new QComboBox(this), "VerifyLoad")),
      m_kind(named(new QComboBox(this), "VerifyKind")),
      m_phase(named(new QComboBox(this), "VerifyPhase")),
      m_region(named(new QComboBox(this), "VerifyRegion")),
      m_referenceLabel(new QLabel(text(verifytext::kReference), this)),
      m_reference(named(new QLineEdit(this), "VerifyReference")),
      m_pollsLabel(new QLabel(text(verifytext::kPolls), this)),
      m_polls(named(new QSpinBox(this), "VerifyPolls")),
      m_meterLabel(new QLabel(text(verifytext::kMeterReading), this)),
      m_meterReading(named(new QLineEdit(this), "VerifyMeterReading")),
      m_meterStatus(named(new QLabel(this), "VerifyMeterStatus")),
      m_errorLabel(new QLabel(text(verifytext::kErrorTyped), this)),
      m_error(named(new QLineEdit(this), "VerifyError")),
      m_result(named(new QLabel(this), "VerifyResult")),
      m_record(named(new QPushButton(text(verifytext::kRecord), this), "VerifyRecord")),
      m_checks(named(new QTableWidget(this), "VerifyChecks")),
      m_status(named(new QLabel(this), "VerifyStatus")), m_age(new QTimer(this))
{
    forms::setControlName(this, QStringLiteral("VerifyBoard"));
    setWindowTitle(text(verifytext::kVerifyBoardTitle));

    // The identity is changed through the dialog alone; this field merely shows m_board, or a
    // placeholder when that is empty.
    m_boardText->setReadOnly(true);
    m_boardText->setAccessibleName(text(verifytext::kBoard));
    // Here and in the boxes below, the item's data holds the enum value that input() casts back,
    // so items can be reordered or reworded freely.
    m_stage->addItem(text(verifytext::kAsFound), static_cast<int>(Stage::AsFound));
    m_stage->addItem(text(verifytext::kAsLeft), static_cast<int>(Stage::AsLeft));
    m_stage->setAccessibleName(text(verifytext::kStage));
    m_load->addItem(text(verifytext::kBalanced), static_cast<int>(Load::Balanced));
    m_load->addItem(text(verifytext::kSinglePhase), static_cast<int>(Load::SinglePhase));
    m_load->setAccessibleName(text(verifytext::kLoad));
    m_kind->addItem(text(verifytext::kVoltage), static_cast<int>(PointKind::Voltage));
    m_kind->addItem(text(verifytext::kCurrent), static_cast<int>(PointKind::Current));
    m_kind->addItem(text(verifytext::kApparentPower), static_cast<int>(PointKind::ApparentPower));
    m_kind->addItem(text(verifytext::kPhaseLag), static_cast<int>(PointKind::PhaseLag));
    m_kind->setAccessibleName(text(verifytext::kKind));
    // Phases count from 1 while the box's index counts from 0, so code has to read the data: the
    // first item has index 0 and stands for phase 1.
    for (int phase = 1; phase <= 3; ++phase)
        m_phase->addItem(verification::phaseLetter(phase), phase);
    m_phase->setAccessibleName(text(verifytext::kPhase));
    m_region->setAccessibleName(text(verifytext::kRegion));
    // The regions are replaced whenever the kind changes, and their words differ in length, so the
    // box follows its contents.
    m_region->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The lengths of the calibration windows' entries for the same numbers.
    m_reference->setMaxLength(kStandardMeterValueEntry.maxLength);
    m_meterReading->setMaxLength(kStandardMeterValueEntry.maxLength);
    m_reference->setAccessibleName(m_referenceLabel->text());
    m_referenceLabel->setBuddy(m_reference);
    m_polls->setRange(1, verification::BasicReadings::kMaxPolls);
    m_polls->setValue(1);
    m_polls->setAccessibleName(m_pollsLabel->text());
    m_pollsLabel->setBuddy(m_polls);
    m_meterReading->setAccessibleName(m_meterLabel->text());
    m_meterLabel->setBuddy(m_meterReading);
    m_meterStatus->setWordWrap(true);
    m_error->setAccessibleName(m_errorLabel->text());
    m_errorLabel->setBuddy(m_error);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = m_result->font();
    bold.setBold(true);
    m_result->setFont(bold);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The order has to match the cells built in listChecks(), which are placed by position.
    const QStringList columns{text(verifytext::kTime),
                              text(verifytext::kStageColumn),
                              text(verifytext::kPointColumn),
                              text(verifytext::kLoadColumn),
                              text(verifytext::kReferenceColumn),
                              text(verifytext::kMeterColumn),
                              text(verifytext::kErrorColumn),
                              text(verifytext::kLimitColumn),
                              text(verifytext::kVerdictColumn)};
    m_checks->setColumnCount(static_cast<int>(columns.size()));
    m_checks->setHorizontalHeaderLabels(columns);
    m_checks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_checks->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_checks->verticalHeader()->hide();
    m_checks->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_checks->horizontalHeader()->setStretchLastSection(true);
    m_checks->setAccessibleName(text(verifytext::kChecksSoFar));

    auto* boardRow = new QHBoxLayout;
    boardRow->addWidget(m_boardText, 1);
    boardRow->addWidget(m_giveBoard);

    auto* pointRow = new QHBoxLayout;
    pointRow->addWidget(m_kind);
    pointRow->addWidget(new QLabel(text(verifytext::kPhase), this));
    pointRow->addWidget(m_phase);
    pointRow->addWidget(new QLabel(text(verifytext::kRegion), this));
    pointRow->addWidget(m_region, 1);

    auto* form = new QFormLayout;
    form->addRow(text(verifytext::kBoard), boardRow);
    form->addRow(text(verifytext::kStage), m_stage);
    form->addRow(text(verifytext::kLoad), m_load);
    form->addRow(text(verifytext::kPoint), pointRow);
    form->addRow(m_referenceLabel, m_reference);
    form->addRow(m_pollsLabel, m_polls);
    form->addRow(m_meterLabel, m_meterReading);
    form->addRow(QString(), m_meterStatus);
    form->addRow(m_errorLabel, m_error);

    auto* checkBox = new QGroupBox(this);
    checkBox->setLayout(form);

    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(m_result, 1);
    resultRow->addWidget(m_record);

    auto* checksLabel = new QLabel(text(verifytext::kChecksSoFar), this);
    checksLabel->setBuddy(m_checks);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(checkBox);
    layout->addLayout(resultRow);
    layout->addWidget(m_status);
    layout->addWidget(checksLabel);
    layout->addWidget(m_checks, 1);
    resize(860, 640);

    connect(m_giveBoard, &QPushButton::clicked, this, &VerifyBoardWindow::chooseBoard);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &VerifyBoardWindow::kindChanged);
    // The kind box is left out because kindChanged() does both steps itself after filling the
    // regions. The meter's reading comes first, since preview() judges what stands in that field.
    for (QComboBox* box : {m_stage, m_load, m_phase, m_region})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            showMeterReading();
            preview();
        });
    connect(m_polls, &QSpinBox::valueChanged, this, [this] {
        showMeterReading();
        preview();
    });
    // textEdited reports typing but not setText(), so a mean written into the field by
    // showMeterReading() does not trigger a preview; its callers run preview() themselves.
    for (QLineEdit* edit : {m_reference, m_meterReading, m_error})
        connect(edit, &QLineEdit::textEdited, this, &VerifyBoardWindow::preview);
    connect(m_record, &QPushButton::clicked, this, &VerifyBoardWindow::record);
    // Pages are taken while the window is hidden too, so polls made before it is opened can
    // already count towards the mean.
    connect(&poll, &PollCycle::pageDecoded, this, &VerifyBoardWindow::takePage);
    // A hidden window skips the read and catches up in showEvent().
    connect(&m_records, &records::Records::journalChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    m_age->setInterval(kAgeCheckMs);
    connect(m_age, &QTimer::timeout, this, [this] {
        showMeterReading();
        preview();
    });

    // Comes last because it needs the widgets and the layout in place: it fills the regions, hides
    // the fields that the first kind does not use, and shows the first preview.
    kindChanged();
}

void VerifyBoardWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_age->start();
    refresh();
}

void VerifyBoardWindow::hideEvent(QHideEvent* event)
{
    // Nothing to keep fresh while nobody looks; showing it again reads everything anew.
    m_age->stop();
    QWidget::hideEvent(event);
}

// Board and settings are read at once, the checks later through a callback. Settings changed
// elsewhere take effect here, and not before the next call.
void VerifyBoardWindow::refresh()
{
    m_board = m_records.boardIdentity();
    m_boardText->setText(m_board.isEmpty() ? text(verifytext::kNoBoard) : m_board);
    // Starts from a fresh value, so that nothing from an earlier load is carried over.
    verification::ReportSettings settings;
    const std::unique_ptr<QSettings> file = places::openSettings();
    m_settingsProblems = verification::loadReportSettings(*file, settings);
    m_settings = settings;
    // Does not wait for the journal: the result shown follows the new settings at once.
    preview();
    if (m_board.isEmpty()) {
        // From the event loop, as a list read from the records would come.
        QMetaObject::invokeMethod(
            this, [this] { listChecks({}, {}); }, Qt::QueuedConnection);
        return;
    }
    // The limit counts journal entries of any sort for this board, not checks: of 500 entries
    // read, 40 with a check would give 40 rows.
    records::JournalFilter filter;
    filter.boardIdentity = m_board;
    // The board is captured by value, so that an answer can be compared with the board chosen when
    // it arrives; otherwise a late answer could fill the list with another board's checks.
    m_records.fetchJournal(
        filter, {}, kListedEntries, this,
        [this, board = m_board](std::optional<records::JournalPage> page, const QString& problem) {
            if (board != m_board)
                return; // the board changed since: its own answer follows
            // A failed read leaves the rows already listed in place and puts the reason in the
            // status line. The signal is still sent, so that a listener is not left waiting.
            if (!page) {
                m_status->setText(problem);
                emit checksListed();
                return;
            }
            QList<records::CheckRecord> checks;
            QList<qint64> times;
            for (const records::JournalRow& row : page->rows) {
                // Entries of other sorts are passed over. Both lists grow together, so that the
                // same index means the same entry in each.
                if (row.check) {
                    checks.append(*row.check);
                    times.append(row.atUtcMs);
                }
            }
            listChecks(checks, times);
        });
}

// Expects a time for each check, at the same index. The table is rewritten in the order given:
// setRowCount() drops surplus rows, setItem() replaces the old cells, and empty lists leave an
// empty table.
void VerifyBoardWindow::listChecks(const QList<records::CheckRecord>& checks,
                                   const QList<qint64>& times)
{
    m_checks->setRowCount(static_cast<int>(checks.size()));
    for (int row = 0; row < checks.size(); ++row) {
        const records::CheckRecord& c = checks.at(row);
        // A stored check whose point cannot be read back is still listed, with its kind as the
        // journal holds it.
        const std::optional<verification::CheckPoint> point = verification::pointOf(c);
        const QString limit = c.limitPercent.isEmpty() ? text(verifytext::kNotRated)
                                                       : QStringLiteral("\u00B1") + c.limitPercent;
        // In the order of the column headings. A mean is followed by its number of polls, as in
        // "230.12 (5)"; a count of 0 marks a reading typed by hand, which stands alone.
        const QStringList cells{
            QDateTime::fromMSecsSinceEpoch(times.at(row))
                .toLocalTime()
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            c.stage,
            point ? verification::pointWords(*point) : c.pointKind,
            c.load,
            c.reference,
            c.meterPolls > 0 ? QStringLiteral("%1 (%2)").arg(c.meterReading).arg(c.meterPolls)
                             : c.meterReading,
            c.errorPercent,
            limit,
            c.verdict};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            // Colours the whole row, in the same red that preview() uses for a failed result.
            if (c.verdict == QLatin1String("FAIL"))
                item->setForeground(QColor(0xa0, 0x00, 0x00));
            m_checks->setItem(row, column, item);
        }
    }
    emit checksListed();
}

// open() returns at once, so the answer comes through the signal, and the dialog deletes itself
// when closed.
void VerifyBoardWindow::chooseBoard()
{
    auto* dialog = new BoardIdentityDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &BoardIdentityDialog::boardIdentityChanged, this,
            [this](const QString& identity) {
                // Has to come before refresh(), which reads the identity back from the records.
                m_records.setBoardIdentity(identity);
                refresh();
            });
    dialog->open();
}

// Rebuilds the regions for the chosen kind, keeps the region if the new list has it, and swaps the
// fields of the two ways of checking.
void VerifyBoardWindow::kindChanged()
{
    const auto kind = static_cast<PointKind>(m_kind->currentData().toInt());
    const int region = m_region->currentData().toInt();
    {
        // Clearing and filling would emit currentIndexChanged along the way and have preview()
        // judge a half-filled list. The block ends the silence before the two explicit calls at
        // the bottom.
        const QSignalBlocker quiet(m_region);
        m_region->clear();
        if (readsTheMeter(kind)) {
            for (int r : {verification::kRegion100, verification::kRegion10})
                m_region->addItem(verification::regionWords(kind, r), r);
        } else {
            for (int r = verification::kFirstLoadRegion; r <= verification::kLastLoadRegion; ++r)
                m_region->addItem(verification::regionWords(kind, r), r);
        }
        // Changing between apparent power and phase lag keeps the region, as both list the same
        // numbers; a number that is not found gives -1, and the first region is taken.
        const int kept = m_region->findData(region);
        m_region->setCurrentIndex(kept >= 0 ? kept : 0);
    }
    const bool meter = readsTheMeter(kind);
    // Labels are hidden together with their fields. Text in a hidden field may remain, but input()
    // does not read it.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_referenceLabel, m_reference, m_pollsLabel, m_polls,
                                         m_meterLabel, m_meterReading, m_meterStatus})
        w->setVisible(meter);
    m_errorLabel->setVisible(!meter);
    m_error->setVisible(!meter);
    // One field serves both kinds of error, so its length limit follows the kind; QLineEdit cuts a
    // text that is longer than the new limit.
    m_error->setMaxLength(kind == PointKind::PhaseLag ? kPhaseErrorEntry.maxLength
                                                      : kErrorRateEntry.maxLength);
    showMeterReading();
    preview();
}

void VerifyBoardWindow::takePage(const DecodedPage& page)
{
    m_readings.add(page);
    showMeterReading();
    preview();
}

// Switches the meter's field between two states: read-only with the mean of the polls, or open for
// typing when there is no mean. It does not judge the check, so callers follow it with preview().
void VerifyBoardWindow::showMeterReading()
{
    const auto kind = static_cast<PointKind>(m_kind->currentData().toInt());
    if (!readsTheMeter(kind))
        return;
    const int phase = m_phase->currentData().toInt();
    // The current time is passed in so that the age of the polls counts: the same call can give a
    // mean now and none a few seconds later.
    const std::optional<verification::MeterMean> mean =
        m_readings.mean(kind, phase, m_polls->value(), QDateTime::currentMSecsSinceEpoch());
    if (mean) {
        m_meterReading->setText(mean->text);
        m_meterReading->setReadOnly(true);
        // Remembers where the text came from; input() needs it to tell a mean from a typed
        // reading, which look alike in the field.
        m_meterFromPolls = true;
        m_meterPollsShown = mean->polls;
        const QString newest = QDateTime::fromMSecsSinceEpoch(mean->newestUtcMs)
                                   .toLocalTime()
                                   .toString(QStringLiteral("HH:mm:ss"));
        m_meterStatus->setText(mean->polls == 1
                                   ? text(verifytext::kMeanOfOnePoll).arg(newest)
                                   : text(verifytext::kMeanOfPolls).arg(mean->polls).arg(newest));
        return;
    }
    // What was offered from the polls is no reading of the engineer's: it goes with them.
    if (m_meterFromPolls)
        m_meterReading->clear();
    // With the flag already false the text was typed by hand and is left alone; without this
    // distinction the timer would wipe the engineer's entry once a second.
    m_meterFromPolls = false;
    m_meterPollsShown = 0;
    m_meterReading->setReadOnly(false);
    m_meterStatus->setText(text(verifytext::kNoReading)
                               .arg(verification::phaseLetter(phase))
                               .arg(verification::BasicReadings::kMaxAgeMs / 1000)
                               .arg(m_polls->value()));
}

// Fills just the fields that belong to the kind, so text left in a hidden field cannot reach the
// check.
verification::CheckInput VerifyBoardWindow::input() const
{
    verification::CheckInput in;
    in.point.kind = static_cast<PointKind>(m_kind->currentData().toInt());
    in.point.phase = m_phase->currentData().toInt();
    in.point.region = m_region->currentData().toInt();
    in.stage = static_cast<Stage>(m_stage->currentData().toInt());
    in.load = static_cast<Load>(m_load->currentData().toInt());
    if (readsTheMeter(in.point.kind)) {
        in.reference = m_reference->text();
        in.meterReading = m_meterReading->text();
        // A count of 0 says that the reading was typed; record() and the list of checks go by it.
        in.meterPolls = m_meterFromPolls ? m_meterPollsShown : 0;
    } else {
        in.error = m_error->text();
    }
    return in;
}

// Shared by preview() and record(), so that what is shown and what is stored are judged alike.
// Without a check, `problem` holds the reason. Refused settings come first, because no limit could
// be judged by them.
std::optional<records::CheckRecord> VerifyBoardWindow::currentCheck(QString& problem) const
{
    if (!m_settingsProblems.isEmpty()) {
        problem = text(verifytext::kSettingsRefused).arg(m_settingsProblems.join(QLatin1Char(' ')));
        return std::nullopt;
    }
    return verification::makeCheck(input(), m_settings, problem);
}

void VerifyBoardWindow::preview()
{
    QString problem;
    const std::optional<records::CheckRecord> check = currentCheck(problem);
    if (!check) {
        // Takes away the red of an earlier failed result, so that a problem is not mistaken for a
        // verdict.
        m_result->setStyleSheet(QString());
        m_result->setText(problem);
        return;
    }
    const QString limit = check->limitPercent.isEmpty()
                              ? text(verifytext::kNotRated)
                              : text(verifytext::kLimitShown).arg(check->limitPercent);
    // The three values go in through one arg() call, which does not search the inserted texts for
    // placeholders again.
    m_result->setText(text(verifytext::kResult).arg(check->errorPercent, limit, check->verdict));
    m_result->setStyleSheet(check->verdict == QLatin1String("FAIL")
                                ? QStringLiteral("QLabel { color: #a00000; }")
                                : QString());
}

void VerifyBoardWindow::showProblem(const QString& problem)
{
    if (m_seams.showProblem)
        m_seams.showProblem(this, text(verifytext::kCannotRecord), problem);
}

// Judges the fields afresh, stores the check for m_board and ends with recorded(), except when a
// recording is already under way. The answer arrives in the callback, until which the button stays
// disabled.
void VerifyBoardWindow::record()
{
    // The disabled button stops clicks, but not a direct call to this method; the flag keeps a
    // second check from being sent before the first is answered.
    if (m_recording)
        return;
    // What stands at the moment of the click: a mean whose polls grew too old is not taken.
    showMeterReading();
    preview();
    if (m_board.isEmpty()) {
        showProblem(text(verifytext::kNoBoardGiven));
        emit recorded(false);
        return;
    }
    QString problem;
    const std::optional<records::CheckRecord> check = currentCheck(problem);
    if (!check) {
        showProblem(problem);
        emit recorded(false);
        return;
    }
    const verification::CheckInput in = input();
    // Collects what was typed by hand, apart from the judged check: "230.05; 230.12" when both
    // readings were typed, "230.05" alone when the meter's came from polls.
    QStringList typed;
    if (readsTheMeter(in.point.kind)) {
        typed.append(in.reference);
        if (in.meterPolls == 0)
            typed.append(in.meterReading);
    } else {
        typed.append(in.error);
    }
    // A device is named only when the reading came from its polls; for typed values, or without a
    // function to ask, the path stays empty.
    const QString device = in.meterPolls > 0 && m_devicePath ? m_devicePath() : QString();
    const QString words = verification::checkWords(*check);
    // Set before the call, so that the callback has the last word on flag, button and status even
    // if it were to run within the call.
    m_recording = true;
    m_record->setEnabled(false);
    m_status->setText(text(verifytext::kRecording));
    // The words are captured by value because the callback may run after this method has returned.
    m_records.recordCheck(*check, words, typed.join(QStringLiteral("; ")), device, m_board, this,
                          [this, words](std::optional<qint64> entry, const QString& why) {
                              m_recording = false;
                              m_record->setEnabled(true);
                              // The fields keep their values after a failure, and the button works
                              // again by now, so the same check can be tried once more.
                              if (!entry) {
                                  m_status->setText(why);
                                  showProblem(why);
                                  emit recorded(false);
                                  return;
                              }
                              m_status->setText(text(verifytext::kRecorded).arg(words));
                              emit recorded(true);
                              // Reads the list again so that the new check appears; if that read
                              // fails, its problem replaces the status text set above.
                              refresh();
                          });
}

} // namespace vantrel::ui
