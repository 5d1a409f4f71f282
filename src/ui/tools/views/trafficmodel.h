#pragma once

#include "link/linetap.h"

#include <QAbstractTableModel>
#include <QFont>

#include <deque>
#include <vector>

namespace vantrel::ui {

// The rows of the line traffic as a table, newest last, holding at most as many rows as the tap
// keeps. The bytes are shown in hex, wrapped after bytesPerLine() bytes so that a long reply
// takes one row of several lines.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Bytes, Note, ColumnCount };

    explicit TrafficModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void append(const TrafficRow& row);
    void append(const std::vector<TrafficRow>& rows);
    void clear();
    // The sequence of the newest row taken, kept across clear() so that rows cleared are not
    // taken again.
    qint64 lastSequence() const { return m_lastSequence; }
    const TrafficRow& row(int r) const { return m_rows[static_cast<std::size_t>(r)].row; }

    void setBytesPerLine(int bytes);
    int bytesPerLine() const { return m_bytesPerLine; }
    // Lines the bytes of row `r` take at the current wrap; at least 1.
    int lineCount(int r) const;

    // The rows as tab-separated text, one line each, in the order given: time, direction, the
    // bytes in hex on one line, meaning or outcome.
    QString copyText(const std::vector<int>& rows) const;

    // The font of the bytes column: fixed-width, so that the wrap can be worked out.
    static QFont bytesFont();
    static QString timeText(qint64 ms);
    static QString directionText(TrafficRow::Direction direction);
    // "FF 00 42 00 42 E0", a line break after every `perLine` bytes when `perLine` > 0.
    static QString hexText(const QByteArray& bytes, int perLine = 0);

private:
    struct Entry {
        TrafficRow row;
        QString time;
        QString hex;     // on one line
        QString wrapped; // with line breaks at the current wrap
    };
    Entry entryOf(const TrafficRow& row) const;

    std::deque<Entry> m_rows;
    qint64 m_lastSequence = 0;
    int m_bytesPerLine = 32;
};

} // namespace vantrel::ui
