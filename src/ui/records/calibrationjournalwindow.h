#pragma once

#include "recordsseams.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTableView;

namespace vantrel::records {
class Database;
class Journal;
class JournalModel;
struct JournalFilter;
} // namespace vantrel::records

namespace vantrel::ui {

// "Tools → Calibration Journal": the journal's entries, the newest first, paged in from the
// database as the table scrolls; filtered by date range (UTC), COM entry and board identity;
// "Export CSV..." writes every field of the entries the filter shows. Read again whenever it is
// shown and whenever the journal gains or settles an entry while it is shown.
class CalibrationJournalWindow : public QWidget {
    Q_OBJECT
public:
    CalibrationJournalWindow(records::Journal& journal, RecordsSeams seams,
                             QWidget* parent = nullptr);

    records::JournalModel& model() const { return *m_model; }
    records::JournalFilter currentFilter() const;

public slots:
    // Reads the board identities and the first page of entries again.
    void refresh();
    void exportCsv();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter();
    void showProblem(const QString& text);

    records::Database& m_database;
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
