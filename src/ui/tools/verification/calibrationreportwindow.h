#pragma once

#include "records/records.h"
#include "ui/tools/records/recordsseams.h"
#include "verification/report.h"
#include "verification/reportoutput.h"
#include "verification/reportsettings.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace vantrel::ui {

// The report's pages drawn as the PDF draws them, one under the other, scaled to the width.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);
    void show(const std::optional<verification::Report>& report);
    int pages() const { return m_pages; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void countPages();
    std::optional<verification::Report> m_report;
    int m_pages = 0;
};

// "Tools → Calibration Report...": one board's run (by default the last local calendar day on
// which it has entries) as the report shows it, with the operator and the ambient temperature
// typed for it; "Save PDF..." and "Save CSV..." write it with a report number, the same one again
// for the same board and run. Every read of the journal runs on the records' thread.
class CalibrationReportWindow : public QWidget {
    Q_OBJECT
public:
    CalibrationReportWindow(records::Records& records, RecordsSeams seams,
                            QWidget* parent = nullptr);

    QComboBox* board() const { return m_board; }
    QDateTimeEdit* from() const { return m_from; }
    QDateTimeEdit* until() const { return m_until; }
    QLineEdit* operatorName() const { return m_operator; }
    QLineEdit* ambient() const { return m_ambient; }
    QLabel* status() const { return m_status; }
    ReportPreview* preview() const { return m_preview; }
    // The report shown (without a number until it is saved).
    const std::optional<verification::Report>& report() const { return m_report; }

    // Writes a saved report's bytes to its path, whole or not at all; run on a worker thread.
    using FileWriter =
        std::function<bool(const QByteArray& bytes, const QString& path, QString& problem)>;
    // In place of verification::writeReportFile and the 10 s deadline: for tests, whose writer
    // stalls as a share that does not answer would.
    void setFileWriter(FileWriter writer, int deadlineMs);

public slots:
    // Reads the boards again, keeps the one chosen, and shows its run.
    void refresh();
    // Reads the chosen run and shows its report.
    void showReport();
    // The run becomes the last local calendar day on which the board has entries.
    void chooseLastDay();
    void savePdf();
    void saveCsv();

signals:
    void boardsListed();
    // The report was read and shown, or its problem said (false).
    void reportShown(bool shown);
    // A save ended; `done` false when its problem was shown or it was cancelled.
    void saved(bool done);

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Output { Pdf, Csv };
    void save(Output output);
    // Writes the saved report on a worker thread, under m_writeDeadlineMs.
    void writeOut(QByteArray bytes, const QString& path, const verification::Report& report,
                  qint64 number);
    void build();
    verification::ReportHeader header(qint64 number) const;
    bool ambientReadable();
    void problem(const QString& text);

    records::Records& m_records;
    RecordsSeams m_seams;
    std::optional<records::BoardRun> m_run;
    QString m_runBoard;
    qint64 m_runFrom = 0;
    qint64 m_runUntil = 0;
    verification::ReportSettings m_settings;
    QStringList m_settingsProblems;
    std::optional<verification::Report> m_report;
    bool m_saving = false;
    quint64 m_writes = 0; // counts writes, so that one given up on no longer counts
    FileWriter m_writeFile = verification::writeReportFile;
    // A report file that has not been written by then is reported as not saved.
    int m_writeDeadlineMs = 10000;

    QComboBox* m_board;
    QDateTimeEdit* m_from;
    QDateTimeEdit* m_until;
    QPushButton* m_lastDay;
    QLineEdit* m_operator;
    QLineEdit* m_ambient;
    QPushButton* m_show;
    QPushButton* m_savePdf;
    QPushButton* m_saveCsv;
    ReportPreview* m_preview;
    QScrollArea* m_scroll;
    QLabel* m_status;
};

} // namespace vantrel::ui
