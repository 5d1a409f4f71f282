#include "journalmodel.h"

#include "records.h"
#include "recordstexts.h"

#include <QDateTime>

namespace vantrel::records {

namespace {

static_assert(std::size(text::kJournalColumns) == JournalModel::ColumnCount);

QString shownTime(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString field(const JournalRow& row, int column)
{
    switch (column) {
    case JournalModel::Time:
        return shownTime(row.atUtcMs);
    case JournalModel::Host:
        return row.awaitingCopy ? QString::fromUtf8(text::kAwaitingCopy).arg(row.host) : row.host;
    case JournalModel::User:
        return row.userName;
    case JournalModel::Program:
        return row.program;
    case JournalModel::Session:
        return QString::number(row.sessionId);
    case JournalModel::ComEntry:
        return row.portEntry;
    case JournalModel::Device:
        return row.devicePath;
    case JournalModel::Source:
        return row.source;
    case JournalModel::Command:
        return row.command;
    case JournalModel::Parameters:
        return row.parameters;
    case JournalModel::TypedText:
        return row.typedText;
    case JournalModel::ValueEncoded:
        return row.encodedValue;
    case JournalModel::Frame:
        return row.frameHex;
    case JournalModel::Board:
        return row.boardIdentity;
    case JournalModel::Outcome:
        return row.outcome;
    case JournalModel::OutcomeTime:
        return row.outcomeAtUtcMs ? shownTime(*row.outcomeAtUtcMs) : QString();
    case JournalModel::Reply:
        return row.replyHex;
    default:
        return {};
    }
}

} // namespace

JournalModel::JournalModel(Records& records, QObject* parent)
    : QAbstractTableModel(parent), m_records(records)
{
}

void JournalModel::setFilter(const JournalFilter& filter)
{
    m_filter = filter;
    reload();
}

void JournalModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_position = {};
    m_atEnd = false;
    m_fetching = false;
    ++m_generation;
    endResetModel();
    fetchMore({});
}

int JournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return field(m_rows[index.row()], index.column());
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromUtf8(text::kJournalColumns[section]);
}

bool JournalModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd && !m_fetching;
}

void JournalModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd || m_fetching)
        return;
    m_fetching = true;
    const quint64 generation = m_generation;
    m_records.fetchJournal(
        m_filter, m_position, kPageSize, this,
        [this, generation](std::optional<JournalPage> page, const QString& problem) {
            arrived(generation, std::move(page), problem);
        });
}

void JournalModel::arrived(quint64 generation, std::optional<JournalPage> page,
                           const QString& problem)
{
    if (generation != m_generation)
        return;
    m_fetching = false;
    if (!page) {
        // Nothing more is asked until the next reload, so a view does not ask again and again.
        m_atEnd = true;
        m_problem = problem;
        emit problemOccurred(problem);
        emit pageArrived();
        return;
    }
    m_problem.clear();
    m_atEnd = page->atEnd;
    m_position = page->next;
    m_fromWorkshop = page->fromWorkshop;
    if (!page->rows.isEmpty()) {
        const int first = static_cast<int>(m_rows.size());
        beginInsertRows({}, first, first + static_cast<int>(page->rows.size()) - 1);
        m_rows.append(page->rows);
        endInsertRows();
    }
    emit pageArrived();
}

} // namespace vantrel::records
