#pragma once

#include "journalquery.h"

#include <QAbstractTableModel>
#include <QList>

namespace vantrel::records {

class Database;

// The journal as a table for a view, the newest entry first. It reads a page of entries at a
// time as the view scrolls (canFetchMore/fetchMore), never the whole journal.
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

    explicit JournalModel(Database& database, QObject* parent = nullptr);

    // Shows the entries the filter lets through, from the newest.
    void setFilter(const JournalFilter& filter);
    const JournalFilter& filter() const { return m_filter; }
    // Reads again from the newest entry (after entries were added or settled).
    void reload();

    const JournalRow& entry(int row) const { return m_rows.at(row); }
    // Why the last read failed; empty after a good one.
    const QString& problem() const { return m_problem; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void problemOccurred(const QString& problem);

private:
    Database& m_database;
    JournalFilter m_filter;
    QList<JournalRow> m_rows;
    bool m_atEnd = false;
    QString m_problem;
};

} // namespace vantrel::records
