/*
 * Shows a calibration report for one board and one stretch of time, and saves it as PDF or CSV.
 * Showing the window lists the boards, which leads to the chosen board's last day, to fetching
 * that run and to building the preview. m_run with its board and times, m_settings and m_report
 * carry the result on to saving. A save asks for a path, then for a report number, builds the
 * report again with that number and hands the bytes to a worker thread. Records calls answer
 * through callbacks, so the signals boardsListed, reportShown and saved tell when a step has
 * ended.
 */
#include "calibrationreportwindow.h"

#include "calibration/numberentry.h"
#include "forms/forms.h"
#include "records/boardidentity.h"
#include "records/processstamp.h"
#include "settings/places.h"
#include "verification/reportoutput.h"
#include "verificationwindowtexts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace vantrel::ui {

namespace {

// Returns the widget with its own type, so that a control can be created and named within the
// constructor's initialiser list.
template <typename W> W* named(W* widget, const char* name)
{
    forms::setControlName(widget, QString::fromLatin1(name));
    return widget;
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// An A4 page at 96 dpi: the preview draws on it and scales it to its width, so that the text
// runs as it runs in the PDF.
constexpr QSizeF kPage(793.7, 1122.5);
constexpr int kGap = 12;

QString localTime(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent)
{
    forms::setControlName(this, QStringLiteral("ReportPreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Hides QWidget::show(), so a call on this class needs a report. An empty optional clears the
// preview and shrinks it to no height.
void ReportPreview::show(const std::optional<verification::Report>& report)
{
    m_report = report;
    countPages();
    update();
}

void ReportPreview::countPages()
{
    m_pages = 0;
    if (m_report) {
        // Counting takes a painter but shows nothing, so a one-pixel image serves as its device.
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter painter(&scratch);
        m_pages = verification::reportPageCount(*m_report, painter, QRectF(QPointF(), kPage));
    }
    const double scale = width() / kPage.width();
    // The count comes from the full-size page and does not change with the width; only the height
    // does. Two pages at half scale need 2 * (561.25 + 12) = 1146.5, cut to 1146 pixels.
    setFixedHeight(m_pages == 0 ? 0 : static_cast<int>(m_pages * (kPage.height() * scale + kGap)));
}

QSize ReportPreview::sizeHint() const
{
    return kPage.toSize();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scale follows the width, so a new width needs a new height. The resize caused by setting
    // that height leaves the width alone and settles at the same value.
    countPages();
}

void ReportPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_report)
        return;
    const double scale = width() / kPage.width();
    for (int page = 0; page < m_pages; ++page) {
        painter.save();
        // Moving before scaling keeps the gap in widget pixels, as countPages() reckons it; the
        // other way round the gap would shrink with the page.
        painter.translate(0, page * (kPage.height() * scale + kGap));
        painter.scale(scale, scale);
        const QRectF sheet(QPointF(), kPage);
        painter.fillRect(sheet, Qt::white);
        painter.setPen(Qt::black);
        verification::paintReport(*m_report, painter, sheet, page);
        painter.restore();
    }
}

CalibrationReportWindow::CalibrationReportWindow(records::Records& records, RecordsSeams seams,
                                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_records(records), m_seams(std::move(seams)),
      m_board(named(new QComboBox(this), "ReportBoard")),
      m_from(named(new QDateTimeEdit(this), "ReportFrom")),
      m_until(named(new QDateTimeEdit(this), "ReportUntil")),
      m_lastDay(named(new QPushButton(text(verifytext::kLastDay), this), "ReportLastDay")),
      m_operator(named(new QLineEdit(this), "ReportOperator")),
      m_ambient(named(new QLineEdit(this), "ReportAmbient")),
      m_show(named(new QPushButton(text(verifytext::kShow), this), "ReportShow")),
      m_savePdf(named(new QPushButton(text(verifytext::kSavePdf), this), "ReportSavePdf")),
      m_saveCsv(named(new QPushButton(text(verifytext::kSaveCsv), this), "ReportSaveCsv")),
      m_preview(new ReportPreview(this)), m_scroll(named(new QScrollArea(this), "ReportScroll")),
      m_status(named(new QLabel(this), "ReportStatus"))
{
    forms::setControlName(this, QStringLiteral("CalibrationReport"));
    setWindowTitle(text(verifytext::kCalibrationReportTitle));

    m_board->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_board->setAccessibleName(text(verifytext::kBoard));
    // Today, midnight to midnight, is only the starting value; chooseLastDay() replaces it once a
    // board's newest entry is known.
    const QDateTime startOfToday = QDate::currentDate().startOfDay();
    for (QDateTimeEdit* edit : {m_from, m_until}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setTimeSpec(Qt::LocalTime);
    }
    m_from->setDateTime(startOfToday);
    m_until->setDateTime(startOfToday.addDays(1));
    m_from->setAccessibleName(text(verifytext::kRunFrom));
    m_until->setAccessibleName(text(verifytext::kRunUntil));
    m_operator->setText(records::loginName());
    m_operator->setMaxLength(records::kLongestBoardIdentity);
    m_operator->setAccessibleName(text(verifytext::kOperator));
    // Only the length limit is borrowed from the error rate entry; the value itself is checked by
    // ambientReadable().
    m_ambient->setMaxLength(kErrorRateEntry.maxLength);
    m_ambient->setAccessibleName(text(verifytext::kAmbient));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // There is nothing to save until build() has made a report, and build() turns both buttons on
    // and off from then on.
    m_savePdf->setEnabled(false);
    m_saveCsv->setEnabled(false);

    m_scroll->setWidget(m_preview);
    // The scroll area sets the preview's width, and the preview sets its own height from that, so
    // the pages always fill the width and scroll downwards.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAccessibleName(text(verifytext::kCalibrationReportTitle));

    auto* run = new QHBoxLayout;
    run->addWidget(m_from);
    run->addWidget(new QLabel(text(verifytext::kRunUntil), this));
    run->addWidget(m_until);
    run->addWidget(m_lastDay);
    run->addStretch(1);

    auto* form = new QFormLayout;
    form->addRow(text(verifytext::kBoard), m_board);
    form->addRow(text(verifytext::kRunFrom), run);
    form->addRow(text(verifytext::kOperator), m_operator);
    form->addRow(text(verifytext::kAmbient), m_ambient);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_show);
    buttons->addWidget(m_savePdf);
    buttons->addWidget(m_saveCsv);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(buttons);
    resize(900, 800);

    // activated comes only from a choice by the user, not from index changes made in code.
    connect(m_board, &QComboBox::activated, this, &CalibrationReportWindow::chooseLastDay);
    connect(m_lastDay, &QPushButton::clicked, this, &CalibrationReportWindow::chooseLastDay);
    connect(m_show, &QPushButton::clicked, this, &CalibrationReportWindow::showReport);
    connect(m_savePdf, &QPushButton::clicked, this, &CalibrationReportWindow::savePdf);
    connect(m_saveCsv, &QPushButton::clicked, this, &CalibrationReportWindow::saveCsv);
    // What is typed for the report changes only its header: no new read.
    for (QLineEdit* edit : {m_operator, m_ambient})
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            // build() dereferences m_run, which is empty until the first successful fetch.
            if (m_run)
                build();
        });
}

// Runs at each showing, so the board list is read anew, and through chooseLastDay() the times go
// back to the board's last day.
void CalibrationReportWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void CalibrationReportWindow::problem(const QString& what)
{
    m_status->setText(what);
}

// Lists the boards again without losing the user's choice. boardsListed is emitted on failure and
// for an empty list too, so a listener is not left waiting.
void CalibrationReportWindow::refresh()
{
    m_records.journalBoardIdentities(
        this, [this](std::optional<QStringList> boards, const QString& problemText) {
            if (!boards) {
                problem(problemText);
                emit boardsListed();
                return;
            }
            // On the first listing nothing is chosen yet, so the board identity held by the
            // records is preferred.
            const QString chosen =
                m_board->currentIndex() >= 0 ? m_board->currentText() : m_records.boardIdentity();
            {
                // Clearing and refilling would otherwise send index changes for boards nobody
                // chose.
                const QSignalBlocker quiet(m_board);
                m_board->clear();
                m_board->addItems(*boards);
                const int kept = m_board->findText(chosen);
                // A board no longer listed falls back to the first one; -1 leaves an empty box
                // without a choice.
                m_board->setCurrentIndex(kept >= 0 ? kept : (boards->isEmpty() ? -1 : 0));
            }
            emit boardsListed();
            if (boards->isEmpty()) {
                problem(text(verifytext::kNoBoards));
                return;
            }
            chooseLastDay();
        });
}

void CalibrationReportWindow::chooseLastDay()
{
    const QString board = m_board->currentText();
    if (board.isEmpty())
        return;
    m_records.lastBoardEntry(
        board, this, [this, board](std::optional<qint64> newest, const QString& problemText) {
            if (board != m_board->currentText())
                return; // another board was chosen since
            if (!newest) {
                // An empty problem text means the read went well but found no entry for this
                // board; otherwise the text says what failed.
                problem(problemText.isEmpty() ? text(verifytext::kNoEntries) : problemText);
                emit reportShown(false);
                return;
            }
            const QDate day = QDateTime::fromMSecsSinceEpoch(*newest).toLocalTime().date();
            m_from->setDateTime(day.startOfDay());
            // The end is the start of the next calendar day, not 24 hours later, as a day on which
            // the clocks change lasts 23 or 25 hours.
            m_until->setDateTime(day.addDays(1).startOfDay());
            showReport();
        });
}

// An empty field passes, since the ambient value is optional. Both showing and saving ask here,
// because the text can be edited between the two.
bool CalibrationReportWindow::ambientReadable()
{
    const QString typed = m_ambient->text().trimmed();
    if (typed.isEmpty() || parseDecimal(typed))
        return true;
    problem(text(verifytext::kBadAmbient).arg(typed));
    if (m_seams.showProblem)
        m_seams.showProblem(this, text(verifytext::kCalibrationReportTitle),
                            text(verifytext::kBadAmbient).arg(typed));
    return false;
}

// Checks board, times and ambient before reading. Every way out emits reportShown, the refusals
// here at once and the rest from the callback or build().
void CalibrationReportWindow::showReport()
{
    const QString board = m_board->currentText();
    if (board.isEmpty()) {
        emit reportShown(false);
        return;
    }
    // The pickers hold local time, while the records are asked in milliseconds since the epoch.
    const qint64 from = m_from->dateTime().toMSecsSinceEpoch();
    const qint64 until = m_until->dateTime().toMSecsSinceEpoch();
    if (until <= from) {
        problem(text(verifytext::kEmptyRun));
        emit reportShown(false);
        return;
    }
    if (!ambientReadable()) {
        emit reportShown(false);
        return;
    }
    problem(text(verifytext::kReading));
    m_records.fetchBoardRun(board, from, until, this,
                            [this, board, from, until](std::optional<records::BoardRun> run,
                                                       const QString& problemText) {
                                if (!run) {
                                    problem(problemText);
                                    emit reportShown(false);
                                    return;
                                }
                                // The run is stored together with the board and times it was asked
                                // for, not with what the controls show by now. The header and the
                                // file name are taken from these members.
                                m_run = std::move(run);
                                m_runBoard = board;
                                m_runFrom = from;
                                m_runUntil = until;
                                build();
                            });
}

// Mixes the stored run with the operator and ambient as typed at this moment, and stamps the time
// of issue anew at each call. The preview and the saved file can therefore differ in these fields.
verification::ReportHeader CalibrationReportWindow::header(qint64 number) const
{
    verification::ReportHeader h;
    h.number = number;
    h.board = m_runBoard;
    h.fromUtcMs = m_runFrom;
    h.untilUtcMs = m_runUntil;
    h.issuedUtcMs = QDateTime::currentMSecsSinceEpoch();
    h.host = QSysInfo::machineHostName();
    h.operatorName = m_operator->text().trimmed();
    h.program = QCoreApplication::applicationName();
    h.version = QCoreApplication::applicationVersion();
    h.ambient = m_ambient->text().trimmed();
    return h;
}

// Judges the stored run by freshly loaded settings, without reading the records again. m_run must
// be set. The settings are kept in m_settings, so that save() judges by the same ones as the
// preview.
void CalibrationReportWindow::build()
{
    verification::ReportSettings settings;
    const std::unique_ptr<QSettings> file = places::openSettings();
    m_settingsProblems = verification::loadReportSettings(*file, settings);
    m_settings = settings;
    if (!m_settingsProblems.isEmpty()) {
        // No limit can be judged by settings that cannot be used: no report rather than a
        // wrong one.
        m_report.reset();
        m_preview->show(m_report);
        m_savePdf->setEnabled(false);
        m_saveCsv->setEnabled(false);
        problem(text(verifytext::kSettingsRefused).arg(m_settingsProblems.join(QLatin1Char(' '))));
        emit reportShown(false);
        return;
    }
    // The preview carries number 0; a real number is asked for only when the report is saved.
    m_report = verification::buildReport(*m_run, m_settings, header(0));
    m_preview->show(m_report);
    m_savePdf->setEnabled(true);
    m_saveCsv->setEnabled(true);
    problem(text(verifytext::kShown)
                .arg(m_run->rows.size())
                .arg(m_runBoard, localTime(m_runFrom), localTime(m_runUntil)));
    emit reportShown(true);
}

void CalibrationReportWindow::savePdf()
{
    save(Output::Pdf);
}

void CalibrationReportWindow::saveCsv()
{
    save(Output::Csv);
}

// Asks for the path first and for the number after, so that cancelling the dialog uses up no
// number. Each refusal emits saved(false).
void CalibrationReportWindow::save(Output output)
{
    // m_saving stays set from the request for a number until the write settles, so a second save
    // cannot overlap the first.
    if (!m_run || !m_report || m_saving || !ambientReadable()) {
        emit saved(false);
        return;
    }
    const bool pdf = output == Output::Pdf;
    const QString suggested =
        text(verifytext::kReportFileName)
            .arg(m_runBoard,
                 QDateTime::fromMSecsSinceEpoch(m_runFrom).toLocalTime().toString(
                     QStringLiteral("yyyy-MM-dd")),
                 pdf ? QStringLiteral("pdf") : QStringLiteral("csv"));
    // Without a dialog callback the path stays empty, which ends the save just as a cancelled
    // dialog does.
    const QString path =
        m_seams.askSaveFileName
            ? m_seams.askSaveFileName(this, text(pdf ? verifytext::kSavePdf : verifytext::kSaveCsv),
                                      suggested)
            : QString();
    if (path.isEmpty()) {
        emit saved(false);
        return;
    }
    m_saving = true;
    m_records.issueReportNumber(
        m_runBoard, m_runFrom, m_runUntil, this,
        [this, pdf, path](std::optional<qint64> number, const QString& problemText) {
            m_saving = false;
            const auto refuse = [this](const QString& why) {
                problem(why);
                if (m_seams.showProblem)
                    m_seams.showProblem(this, text(verifytext::kCannotSave), why);
                emit saved(false);
            };
            if (!number) {
                refuse(problemText);
                return;
            }
            // Built anew because the number belongs in the header; m_report keeps the preview's
            // version until the file has been written.
            const verification::Report report =
                verification::buildReport(*m_run, m_settings, header(*number));
            // Drawn here (tens of ms), written by a worker: the path may be a share that stalls.
            std::optional<QByteArray> bytes =
                pdf ? verification::reportPdf(report) : verification::reportCsv(report);
            if (!bytes) {
                refuse(text(verifytext::kPdfNotDrawn).arg(path));
                return;
            }
            writeOut(std::move(*bytes), path, report, *number);
        });
}

// The writer is called on a worker thread, so it must not touch widgets. When it returns false it
// must give a reason, as an empty reason is read as success.
void CalibrationReportWindow::setFileWriter(FileWriter writer, int deadlineMs)
{
    m_writeFile = std::move(writer);
    m_writeDeadlineMs = deadlineMs;
}

// Writes on a worker thread against a deadline. Whichever comes first, the end of the write or the
// timeout, goes through settle(), which reports the outcome and frees the window for the next
// save.
void CalibrationReportWindow::writeOut(QByteArray bytes, const QString& path,
                                       const verification::Report& report, qint64 number)
{
    // Set again, because the callback in save() cleared it when the number arrived.
    m_saving = true;
    const quint64 attempt = ++m_writes;
    // Shared by the worker and the finished handler, so the text outlives whichever ends first.
    // The window reads it only after the thread has finished, so no lock is needed.
    auto problem = std::make_shared<QString>();
    QThread* writer =
        QThread::create([write = m_writeFile, bytes = std::move(bytes), path, problem] {
            QString why;
            if (!write(bytes, path, why))
                *problem = why;
        });
    // The thread has no parent and removes itself when done, however late that is.
    connect(writer, &QThread::finished, writer, &QObject::deleteLater);
    // A write that has not returned by its deadline is given up on here (the window goes on);
    // should it end later, what it did no longer counts.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // Settled twice when the write ends after its deadline: the timer is gone by then.
    const QPointer<QTimer> deadline(timer);
    const auto settle = [this, attempt, deadline](bool written, const QString& why,
                                                  const verification::Report& shown,
                                                  const QString& at, qint64 given) {
        if (deadline)
            deadline->deleteLater();
        // If write 1 times out and write 2 has begun, a late end of write 1 finds attempt 1
        // against m_writes 2 and is ignored. If no new save has begun, m_saving is false and stops
        // it.
        if (attempt != m_writes || !m_saving)
            return;
        m_saving = false;
        if (!written) {
            // this-> is needed because the local shared text named problem hides the method.
            this->problem(why);
            if (m_seams.showProblem)
                m_seams.showProblem(this, text(verifytext::kCannotSave), why);
            emit saved(false);
            return;
        }
        // Only after a successful write does the preview change from number 0 to the numbered
        // report.
        m_report = shown;
        m_preview->show(m_report);
        this->problem(text(verifytext::kSaved).arg(given).arg(at));
        emit saved(true);
    };
    // With the window as context the handler runs on the window's thread, and it is disconnected
    // if the window is destroyed first.
    connect(writer, &QThread::finished, this, [settle, problem, report, path, number] {
        settle(problem->isEmpty(), *problem, report, path, number);
    });
    // Rounded up for the message: 1500 ms gives 2499 / 1000 = 2 seconds, and a deadline under a
    // second does not read as 0.
    const int seconds = (m_writeDeadlineMs + 999) / 1000;
    connect(timer, &QTimer::timeout, this, [settle, report, path, number, seconds] {
        settle(false, QString::fromUtf8(verifytext::kWriteTimedOut).arg(path).arg(seconds), report,
               path, number);
    });
    timer->start(m_writeDeadlineMs);
    writer->start();
}

} // namespace vantrel::ui
