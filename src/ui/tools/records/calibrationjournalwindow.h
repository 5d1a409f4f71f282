#pragma once

#include "recordsseams.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace vantrel::records {
class JournalModel;
class Records;
struct JournalFilter;
} // namespace vantrel::records

namespace vantrel::ui {

// "Tools → Calibration Journal": the journal's entries, the newest first, paged in from the
// records as the table scrolls; filtered by date range (local dates), COM entry and board
// identity. The table holds what an engineer reads at a glance, the newest entry chosen on
// opening; every field of the chosen entry is in the details pane under it, copyable;
// "Export CSV..." writes every field of the entries the filter shows. Read again whenever it is
// shown and whenever the journal gains or settles an entry while it is shown. Every read and
// the export run on the records' thread: the window never waits for them.
//
// Under the table: how many entries are not yet in the workshop database and since when it has
// not answered, a warning when the program connects there as the tables' owner, and what the
// last check of the journal's chains found ("Check Journal" checks again).
class CalibrationJournalWindow : public QWidget {
    Q_OBJECT
public:
    CalibrationJournalWindow(records::Records& records, RecordsSeams seams,
                             QWidget* parent = nullptr);

    records::JournalModel& model() const { return *m_model; }
    QLabel* copyLine() const { return m_copyLine; }
    QLabel* verifyLine() const { return m_verifyLine; }
    QLabel* ownerLine() const { return m_ownerLine; }
    QTableView* table() const { return m_table; }
    QPlainTextEdit* details() const { return m_details; }
    records::JournalFilter currentFilter() const;

public slots:
    // Reads the board identities and the first page of entries again.
    void refresh();
    void exportCsv();
    // Puts the chosen entry's details on the clipboard.
    void copyDetails();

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
    void showCopyStatus();
    void showVerified();
    void pageArrived();
    void fitColumns();
    void showChosen();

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
    QPlainTextEdit* m_details;
    QPushButton* m_copyDetails;
    QPushButton* m_export;
    QPushButton* m_check;
    QLabel* m_copyLine;
    QLabel* m_ownerLine;
    QLabel* m_verifyLine;
    bool m_filling = false;
    bool m_firstPageDue = true;  // the next page is the first after a reload
    QString m_chosen;            // the uid of the entry chosen, kept across reloads
    bool m_problemShown = false; // since the last refresh
    qint64 m_copiedTo = 0;       // the place of this bench's chain the workshop holds
};

} // namespace vantrel::ui
