#pragma once

#include "records/recordings.h"
#include "recordsseams.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace vantrel::records {
class Records;
}

namespace vantrel::ui {

// "Tools → Export Readings...": each recording's pages (start, end, page, board, polls); the
// chosen one goes to a CSV file with one column per box of its page. Read again whenever shown.
// The list and the export are read and written on the records' thread.
class ExportReadingsWindow : public QWidget {
    Q_OBJECT
public:
    // The columns of a page's CSV file; readingColumns() unless a test gives others.
    using ColumnsOfPage = std::function<QList<records::CsvColumn>(std::int16_t pageId)>;

    ExportReadingsWindow(records::Records& records, RecordsSeams seams, QWidget* parent = nullptr,
                         ColumnsOfPage columns = {});

    const QList<records::RecordedPage>& pages() const { return m_pages; }
    QTableWidget* table() const { return m_table; }

public slots:
    void refresh();
    // Exports the chosen row.
    void exportCsv();

signals:
    // The list was read again (for tests and benches).
    void refreshed();
    // An export ended; `done` false when its problem was shown.
    void exported(bool done);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPages(const QList<records::RecordedPage>& pages);

    records::Records& m_records;
    RecordsSeams m_seams;
    ColumnsOfPage m_columns;
    QList<records::RecordedPage> m_pages;
    QTableWidget* m_table;
    QPushButton* m_export;
    QLabel* m_status;
};

} // namespace vantrel::ui
