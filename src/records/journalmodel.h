#pragma once

#include "journalquery.h"
#include "records.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>

#include <utility>

namespace vantrel::records {

class Records;

// The journal as a table for a view, the newest entry first. It reads a page of entries at a
// time as the view scrolls (canFetchMore/fetchMore), never the whole journal. Each page is read
// on the records' thread and arrives later through the event loop; no page is asked for while
// one is on its way.
class JournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What a bench engineer reads of an entry, in that order; the rest of its fields are in
    // journalDetails(). The host is for lists that hold the entries of several benches.
    enum Column {
        Time,
        Board,
        ComEntry,
        Source,
        Parameters,
        TypedText,
        Outcome,
        Host,
        ColumnCount
    };
    // True for the outcome cell of a request that did not take effect, which a view marks in
    // colour beside the word the cell shows.
    static constexpr int FailedRole = Qt::UserRole + 1;
    static constexpr int kPageSize = 200;

    explicit JournalModel(Records& records, QObject* parent = nullptr);

    // Shows the entries the filter lets through, from the newest.
    void setFilter(const JournalFilter& filter);
    const JournalFilter& filter() const { return m_filter; }
    // Reads again from the newest entry (after entries were added or settled).
    void reload();

    const JournalRow& entry(int row) const { return m_rows.at(row); }
    // Why the last read failed; empty after a good one.
    const QString& problem() const { return m_problem; }
    // A page is on its way.
    bool isFetching() const { return m_fetching; }
    // The rows come from the workshop database (every bench's entries and this bench's not yet
    // copied); false: from this bench's file alone.
    bool fromWorkshop() const { return m_fromWorkshop; }
    // The rows listed hold the entries of more than one bench (or may: the workshop's list).
    bool severalBenches() const { return m_fromWorkshop || m_hosts.size() > 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void problemOccurred(const QString& problem);
    // A page arrived (possibly empty); the model is as the database was when it was read.
    void pageArrived();

private:
    void arrived(quint64 generation, std::optional<JournalPage> page, const QString& problem);

    Records& m_records;
    JournalFilter m_filter;
    QList<JournalRow> m_rows;
    JournalPosition m_position;
    bool m_atEnd = false;
    bool m_fetching = false;
    bool m_fromWorkshop = false;
    quint64 m_generation = 0; // a reload makes the pages still on their way stale
    QString m_problem;
    QSet<QString> m_hosts;
};

// An outcome that means the request did not take effect: an error, a time-out, not sent.
bool isFailedOutcome(const QString& outcome);
// The outcome as the window shows it: a failure says so in a word, not by colour alone.
QString shownOutcome(const QString& outcome);
// "2026-12-16 14:03:12" in local time, as the status bar and Trends show times.
QString localTimeText(qint64 msSinceEpoch);
// Every field of an entry as "caption", "value" pairs, times both local and UTC.
QList<std::pair<QString, QString>> journalDetails(const JournalRow& row);
// The same as lines of text, for the details pane and the clipboard.
QString journalDetailsText(const JournalRow& row);

} // namespace vantrel::records
