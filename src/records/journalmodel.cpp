/*
 * Turns journal rows into table cells, detail lines and clipboard text, and feeds a view page by
 * page. reload() empties the table and asks for the newest page; fetchMore() asks for the page
 * after m_position, and arrived() appends it and moves the position on. m_fetching allows one
 * request at a time, m_atEnd stops further ones, and m_generation tells a page of the current list
 * from one asked for before a reload. The free functions hold the wording of outcomes and times,
 * so cells and details agree.
 */
#include "journalmodel.h"

#include "records.h"
#include "recordstexts.h"

#include <QDateTime>

namespace vantrel::records {

namespace {

// headerData() indexes the captions by column number, so a column added to the enum without a
// caption must stop the build.
static_assert(std::size(text::kJournalColumns) == JournalModel::ColumnCount);

QString utcTimeText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString hostText(const JournalRow& row)
{
    return row.awaitingCopy ? QString::fromUtf8(text::kAwaitingCopy).arg(row.host) : row.host;
}

// Gives the text for both the cell and its tooltip. A check has no outcome of its own, so its
// outcome cell shows the verdict instead.
QString field(const JournalRow& row, int column)
{
    switch (column) {
    case JournalModel::Time:
        return localTimeText(row.atUtcMs);
    case JournalModel::Board:
        return row.boardIdentity;
    case JournalModel::ComEntry:
        return row.portEntry;
    case JournalModel::Source:
        return row.source;
    case JournalModel::Parameters:
        return row.parameters;
    case JournalModel::TypedText:
        return row.typedText;
    case JournalModel::Outcome:
        if (row.check)
            return QString::fromUtf8(text::kCheckVerdictShown).arg(row.check->verdict);
        return shownOutcome(row.outcome);
    case JournalModel::Host:
        return hostText(row);
    default:
        return {};
    }
}

} // namespace

// Compares the stored texts exactly. "unknown", "superseded" and the empty text of an entry still
// waiting for its outcome do not count as failures.
bool isFailedOutcome(const QString& outcome)
{
    return outcome == QLatin1String(text::kOutcomeError) ||
           outcome == QLatin1String(text::kOutcomeTimeout) ||
           outcome == QLatin1String(text::kOutcomeNotSent);
}

QString shownOutcome(const QString& outcome)
{
    // This must come before the general test: "not sent" is a failed outcome too and would
    // otherwise get the general failure wording instead of its own.
    if (outcome == QLatin1String(text::kOutcomeNotSent))
        return QString::fromUtf8(text::kOutcomeNotSentShown);
    if (isFailedOutcome(outcome))
        return QString::fromUtf8(text::kOutcomeFailed).arg(outcome);
    return outcome;
}

QString localTimeText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QList<std::pair<QString, QString>> journalDetails(const JournalRow& row)
{
    const auto line = [](const char* caption, const QString& value) {
        return std::pair<QString, QString>{QString::fromUtf8(caption), value};
    };
    const QString utc = QString::fromUtf8(text::kUtcTime);
    QList<std::pair<QString, QString>> lines{
        line(text::kDetailTime, localTimeText(row.atUtcMs)),
        line(text::kDetailTimeUtc, utc.arg(utcTimeText(row.atUtcMs))),
        line(text::kDetailBoard, row.boardIdentity),
        line(text::kDetailComEntry, row.portEntry),
        line(text::kDetailDevice, row.devicePath),
        line(text::kDetailSource, row.source),
        line(text::kDetailCommand, row.command),
        line(text::kDetailParameters, row.parameters),
        line(text::kDetailTyped, row.typedText),
        line(text::kDetailEncoded, row.encodedValue),
        line(text::kDetailFrame, row.frameHex),
        line(text::kDetailOutcome, row.check ? QString::fromUtf8(text::kCheckNoOutcome)
                                   : row.outcome.isEmpty() ? QString::fromUtf8(text::kNoOutcomeYet)
                                                           : shownOutcome(row.outcome)),
    };
    if (row.check) {
        const CheckRecord& c = *row.check;
        const auto orDash = [](const QString& v) { return v.isEmpty() ? QStringLiteral("-") : v; };
        // The first arg() call fills the nine lowest place markers in one go and the second fills
        // the three that remain, so the order of the values must follow the numbering in the text.
        // The phase is stored as 1 to 3 and shown as a letter: 1 gives A, 2 gives B, 3 gives C.
        lines.append(
            line(text::kDetailCheck,
                 QString::fromUtf8(text::kCheckDetails)
                     .arg(c.stage, c.pointKind, QChar(u'A' + (c.phase - 1)),
                          QString::number(c.region), c.load, orDash(c.reference),
                          orDash(c.meterReading), QString::number(c.meterPolls), c.errorPercent)
                     .arg(orDash(c.limitPercent), orDash(c.uncertaintyPercent), c.verdict)));
    }
    if (row.outcomeAtUtcMs) {
        lines.append(line(text::kDetailOutcomeTime, localTimeText(*row.outcomeAtUtcMs)));
        lines.append(line(text::kDetailOutcomeTimeUtc, utc.arg(utcTimeText(*row.outcomeAtUtcMs))));
    }
    lines.append(line(text::kDetailReply, row.replyHex));
    lines.append(line(text::kDetailHost, hostText(row)));
    lines.append(line(text::kDetailUser, row.userName));
    lines.append(line(text::kDetailProgram, row.program));
    lines.append(line(text::kDetailSession, QString::number(row.sessionId)));
    // The uid is preferred, and the row id stands in only for a row without one.
    lines.append(line(text::kDetailEntry, row.uid.isEmpty() ? QString::number(row.id) : row.uid));
    return lines;
}

QString journalDetailsText(const JournalRow& row)
{
    QStringList lines;
    for (const auto& [caption, value] : journalDetails(row))
        lines.append(caption + QStringLiteral(": ") + value);
    return lines.join(QLatin1Char('\n'));
}

// Reads nothing yet: the table stays empty until a filter is set, reload() is called or a view
// asks for more.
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
    m_hosts.clear();
    m_position = {};
    m_atEnd = false;
    // A page may still be on its way here. Clearing the flag lets fetchMore() ask at once, and the
    // new generation, raised before that request captures it, makes arrived() drop the old page.
    m_fetching = false;
    ++m_generation;
    endResetModel();
    fetchMore({});
}

int JournalModel::rowCount(const QModelIndex& parent) const
{
    // Rows of a table have no children, so any valid parent has none; the same holds for columns
    // and for fetching.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const JournalRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return field(row, index.column());
    case Qt::ToolTipRole:
        if (index.column() == Time)
            return QString::fromUtf8(text::kUtcTime).arg(utcTimeText(row.atUtcMs));
        return field(row, index.column());
    case FailedRole:
        return index.column() == Outcome && isFailedOutcome(row.outcome);
    default:
        return {};
    }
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
    // The conditions of canFetchMore() are tested again because reload() and other callers come
    // here without asking it first.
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
    // A stale page leaves before m_fetching is cleared, since that flag now belongs to the newer
    // request. Its rows would also mix the old filter's entries into the new list.
    if (generation != m_generation)
        return;
    m_fetching = false;
    // A failed read keeps the rows already listed and reports the problem.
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
    // An empty page must not reach beginInsertRows(), whose last row may not lie before its first.
    // With 200 rows listed, a page of 200 is announced as rows 200 to 399.
    if (!page->rows.isEmpty()) {
        const int first = static_cast<int>(m_rows.size());
        beginInsertRows({}, first, first + static_cast<int>(page->rows.size()) - 1);
        m_rows.append(page->rows);
        for (const JournalRow& row : page->rows)
            m_hosts.insert(row.host);
        endInsertRows();
    }
    emit pageArrived();
}

} // namespace vantrel::records
