/*
 * Holds the newest rows of line traffic with their time and hex texts worked out once on arrival,
 * so that painting a cell formats no bytes. Rows enter through append(), which drops the oldest to
 * stay within the tap's capacity. The wrapped text depends on the bytes per line:
 * setBytesPerLine() rebuilds it for the rows held, and lineCount() computes with the same number,
 * so a view can set row heights without measuring text.
 */
#include "trafficmodel.h"

#include "viewtexts.h"

#include <QDateTime>
#include <QFontDatabase>

namespace vantrel::ui {

TrafficModel::TrafficModel(QObject* parent) : QAbstractTableModel(parent) {}

int TrafficModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is one of its cells, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry& e = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case Time:
            return e.time;
        case Direction:
            return directionText(e.row.direction);
        case Bytes:
            // A screen reader reads the bytes as one run, not broken where the column wraps.
            return role == Qt::DisplayRole ? e.wrapped : e.hex;
        case Note:
            return e.row.note;
        default:
            return {};
        }
    case Qt::FontRole:
        return index.column() == Bytes ? QVariant(bytesFont()) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignLeft | Qt::AlignTop);
    default:
        return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Indexed by the section number, so the order must match the Column enum.
    static constexpr const char* kHeads[] = {text::tools::kTimeColumn,
                                             text::tools::kDirectionColumn,
                                             text::tools::kBytesColumn, text::tools::kNoteColumn};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kHeads[section]) : QString();
}

void TrafficModel::append(const TrafficRow& row)
{
    append(std::vector<TrafficRow>{row});
}

void TrafficModel::append(const std::vector<TrafficRow>& rows)
{
    if (rows.empty())
        return;
    const std::size_t capacity = LineTap::kCapacity;
    // Only the newest `capacity` of what comes in can stay.
    const std::size_t taken = std::min(rows.size(), capacity);
    // If the capacity were 2,000, then 1,990 rows held and 30 coming in would drop the 20 oldest.
    // As `taken` is at most the capacity, this cannot exceed the rows held.
    const std::size_t overflow =
        m_rows.size() + taken > capacity ? m_rows.size() + taken - capacity : 0;
    if (overflow > 0) {
        // Removal and insertion are announced as two separate changes, because views and
        // selections follow the row numbers at each step. The last row is inclusive, hence the -
        // 1.
        beginRemoveRows({}, 0, static_cast<int>(overflow) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(overflow));
        endRemoveRows();
    }
    // Read after the erase, so that the announced rows are the places the new entries really get.
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(taken) - 1);
    for (std::size_t i = rows.size() - taken; i < rows.size(); ++i)
        m_rows.push_back(entryOf(rows[i]));
    endInsertRows();
    // Relies on the rows coming oldest first; the max keeps the sequence from going back.
    m_lastSequence = std::max(m_lastSequence, rows.back().sequence);
}

void TrafficModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TrafficModel::setBytesPerLine(int bytes)
{
    bytes = std::max(bytes, 1);
    if (bytes == m_bytesPerLine)
        return;
    m_bytesPerLine = bytes;
    for (Entry& e : m_rows)
        e.wrapped = hexText(e.row.bytes, m_bytesPerLine);
    // Only the displayed text changes, since the accessible text and the copy use the unwrapped
    // hex. Row heights are left to whoever set the wrap.
    if (!m_rows.empty())
        emit dataChanged(index(0, Bytes), index(rowCount() - 1, Bytes), {Qt::DisplayRole});
}

int TrafficModel::lineCount(int r) const
{
    const auto n = static_cast<int>(m_rows[static_cast<std::size_t>(r)].row.bytes.size());
    // Rounded up: 33 bytes at 32 a line take (33 + 31) / 32 = 2 lines, and a row without bytes
    // still takes one. `r` must be a valid row, as it is not checked.
    return std::max(1, (n + m_bytesPerLine - 1) / m_bytesPerLine);
}

QString TrafficModel::copyText(const std::vector<int>& rows) const
{
    QString out;
    for (const int r : rows) {
        if (r < 0 || r >= rowCount())
            continue;
        const Entry& e = m_rows[static_cast<std::size_t>(r)];
        out += e.time + QLatin1Char('\t') + directionText(e.row.direction) + QLatin1Char('\t') +
               e.hex + QLatin1Char('\t') + e.row.note + QLatin1Char('\n');
    }
    return out;
}

QFont TrafficModel::bytesFont()
{
    // Asked for at every cell painted: look it up once.
    static const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font;
}

QString TrafficModel::timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString TrafficModel::directionText(TrafficRow::Direction direction)
{
    switch (direction) {
    case TrafficRow::Direction::Sent:
        return QString::fromUtf8(text::tools::kSent);
    case TrafficRow::Direction::Received:
        return QString::fromUtf8(text::tools::kReceived);
    case TrafficRow::Direction::None:
        break;
    }
    return {};
}

QString TrafficModel::hexText(const QByteArray& bytes, int perLine)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The separator goes before each byte but the first, so the text does not end in one: four
        // bytes at two a line read "FF 00", a break, "42 00".
        if (i > 0)
            out += perLine > 0 && i % perLine == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += QLatin1Char(kDigits[b >> 4]);
        out += QLatin1Char(kDigits[b & 0x0F]);
    }
    return out;
}

TrafficModel::Entry TrafficModel::entryOf(const TrafficRow& row) const
{
    return Entry{row, timeText(row.timeMs), hexText(row.bytes), hexText(row.bytes, m_bytesPerLine)};
}

} // namespace vantrel::ui
