#pragma once

#include "recordsseams.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTableView;

namespace vantrel::records {
class JournalModel;
class Records;
struct JournalFilter;
} // namespace vantrel::records

namespace vantrel::ui {

// "Tools → Calibration Journal": the journal's entries, the newest first, paged in from the
// records as the table scrolls; filtered by date range (UTC), COM entry and board identity;
// "Export CSV..." writes every field of the entries the filter shows. Read again whenever it is
// shown and whenever the journal gains or settles an entry while it is shown. Every read and
// the export run on the records' thread: the window never waits for them.
class CalibrationJournalWindow : public QWidget {
    Q_OBJECT
public:
    CalibrationJournalWindow(records::Records& records, RecordsSeams seams,
                             QWidget* parent = nullptr);

    records::JournalModel& model() const { return *m_model; }
    records::JournalFilter currentFilter() const;

public slots:
    // Reads the board identities and the first page of entries again.
    void refresh();
    void exportCsv();

signals:
    // The board identities were read again and the filter applied (for tests and benches).
    void refreshed();
    // An export ended; `done` false when its problem was shown.
    void exported(bool done);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter();
    void showBoards(const QStringList& boards);
    void showProblem(const QString& text);

    records::Records& m_records;
    RecordsSeams m_seams;
    records::JournalModel* m_model;
    QCheckBox* m_fromOn;
    QDateEdit* m_from;
    QCheckBox* m_untilOn;
    QDateEdit* m_until;
    QComboBox* m_comEntry;
    QComboBox* m_board;
    QTableView* m_table;
    QPushButton* m_export;
    bool m_filling = false;
};

} // namespace vantrel::ui
