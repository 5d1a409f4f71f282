/*
 * Lists the recorded pages in a table and writes the chosen one to a CSV file. A show event starts
 * refresh(), whose answer reaches showPages(); this replaces m_pages and builds one table row per
 * page in the same order, so a row number is also an index into m_pages. exportCsv() depends on
 * that match to find the page behind the selected row. Reading the list and writing the file both
 * end in a callback, which either shows the problem or updates the window.
 */
#include "exportreadingswindow.h"

#include "forms/forms.h"
#include "readingcolumns.h"
#include "records/csv.h"
#include "records/records.h"
#include "recordswindowtexts.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel::ui {

namespace {

// The header labels in the constructor and the cells in showPages() must follow this order, as
// both are placed by position. ColumnCount stays last so that it equals the number of columns,
// here 7.
enum Column { Start, End, Page, Board, ComEntry, Device, Polls, ColumnCount };

QString shownTime(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// "readings-Basic-Parameters-20261217-050400.csv": no spaces or slashes in a file name.
QString suggestedName(const records::RecordedPage& page)
{
    // Each character that is neither a letter nor a digit becomes its own dash, so "A / B" gives
    // "A---B"; letters outside ASCII stay as they are.
    QString title = page.pageTitle;
    for (QChar& c : title) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    const QString start = QDateTime::fromMSecsSinceEpoch(page.firstUtcMs, Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QString::fromUtf8(recordstext::kReadingsFileName).arg(title, start);
}

} // namespace

// An empty `columns` falls back to readingColumns(), so m_columns can be called without a check.
ExportReadingsWindow::ExportReadingsWindow(records::Records& records, RecordsSeams seams,
                                           QWidget* parent, ColumnsOfPage columns)
    : QWidget(parent, Qt::Window), m_records(records), m_seams(std::move(seams)),
      m_columns(columns ? std::move(columns) : ColumnsOfPage(&readingColumns)),
      m_table(new QTableWidget(0, ColumnCount, this)),
      m_export(new QPushButton(QString::fromUtf8(recordstext::kExportCsv), this)),
      m_status(new QLabel(this))
{
    forms::setControlName(this, QStringLiteral("ExportReadings"));
    forms::setControlName(m_table, QStringLiteral("ReadingsTable"));
    forms::setControlName(m_export, QStringLiteral("ReadingsExport"));
    forms::setControlName(m_status, QStringLiteral("ReadingsStatus"));
    setWindowTitle(QString::fromUtf8(recordstext::kExportReadingsTitle));

    m_table->setHorizontalHeaderLabels({
        QString::fromUtf8(recordstext::kStartUtc),
        QString::fromUtf8(recordstext::kEndUtc),
        QString::fromUtf8(recordstext::kPage),
        QString::fromUtf8(recordstext::kBoard),
        QString::fromUtf8(recordstext::kComEntry),
        QString::fromUtf8(recordstext::kDevice),
        QString::fromUtf8(recordstext::kPolls),
    });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setAccessibleName(QString::fromUtf8(recordstext::kExportReadingsTitle));
    m_export->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(900, 420);

    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_export->setEnabled(!m_table->selectedItems().isEmpty()); });
    connect(m_export, &QPushButton::clicked, this, &ExportReadingsWindow::exportCsv);
}

void ExportReadingsWindow::refresh()
{
    m_records.listRecordedPages(
        this, [this](std::optional<QList<records::RecordedPage>> pages, const QString& problem) {
            // No list means the read failed: the rows and m_pages are emptied together so that
            // they still match, and refreshed() is not emitted.
            if (!pages) {
                m_table->clearContents();
                m_table->setRowCount(0);
                m_pages.clear();
                m_seams.showProblem(this, QString::fromUtf8(recordstext::kExportReadingsTitle),
                                    problem);
                return;
            }
            showPages(*pages);
            emit refreshed();
        });
}

void ExportReadingsWindow::showPages(const QList<records::RecordedPage>& pages)
{
    m_table->clearContents();
    m_table->setRowCount(0);
    m_pages = pages;
    m_table->setRowCount(static_cast<int>(m_pages.size()));
    for (int row = 0; row < m_pages.size(); ++row) {
        const records::RecordedPage& page = m_pages[row];
        const QStringList cells{shownTime(page.firstUtcMs),
                                shownTime(page.lastUtcMs),
                                page.pageTitle,
                                page.boardIdentity,
                                page.portEntry,
                                page.devicePath,
                                QString::number(page.polls)};
        for (int column = 0; column < ColumnCount; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_table->resizeColumnsToContents();
    // One page recorded: it is the one to export, with nothing to click first.
    if (m_pages.size() == 1)
        m_table->selectRow(0);
    // Set from the selection once more, so the button is right after a reload whether or not the
    // selection signal fired.
    m_export->setEnabled(!m_table->selectedItems().isEmpty());
}

void ExportReadingsWindow::exportCsv()
{
    const QList<QTableWidgetItem*> chosen = m_table->selectedItems();
    if (chosen.isEmpty())
        return;
    // Rows are selected whole and one at a time, so the selected items share one row and the first
    // is enough.
    const records::RecordedPage& page = m_pages.at(chosen.first()->row());
    const QString path = m_seams.askSaveFileName(this, QString::fromUtf8(recordstext::kExportCsv),
                                                 suggestedName(page));
    // An empty path ends the call with no file written and no exported() signal.
    if (path.isEmpty())
        return;
    const qint64 polls = page.polls;
    m_records.exportReadingsCsvFile(
        page.recordingId, page.pageId, m_columns(page.pageId), path, this,
        [this, polls, path](bool done, const QString& problem) {
            if (!done) {
                m_seams.showProblem(this, QString::fromUtf8(recordstext::kExportReadingsTitle),
                                    problem);
            } else {
                // The path goes in last, so a percent sign followed by a digit in a file name is
                // not taken for a place marker.
                m_status->setText(QString::fromUtf8(recordstext::kExported)
                                      .arg(polls)
                                      .arg(QDir::toNativeSeparators(path)));
            }
            emit exported(done);
        });
}

// Runs also when a minimised window is restored, as Qt sends a show event then too; the rows are
// rebuilt and a selection among several pages is lost.
void ExportReadingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

} // namespace vantrel::ui
