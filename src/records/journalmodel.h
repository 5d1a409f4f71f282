#pragma once

#include "journalquery.h"
#include "records.h"

#include <QAbstractTableModel>
#include <QList>

namespace vantrel::records {

class Records;

// The journal as a table for a view, the newest entry first. It reads a page of entries at a
// time as the view scrolls (canFetchMore/fetchMore), never the whole journal. Each page is read
// on the records' thread and arrives later through the event loop; no page is asked for while
// one is on its way.
class JournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Time,
        Host,
        User,
        Program,
        Session,
        ComEntry,
        Device,
        Source,
        Command,
        Parameters,
        TypedText,
        ValueEncoded,
        Frame,
        Board,
        Outcome,
        OutcomeTime,
        Reply,
        ColumnCount
    };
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
};

} // namespace vantrel::records
