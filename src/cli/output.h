#pragma once

#include "acquisition/decoders.h"
#include "acquisition/pagecatalogue.h"
#include "commandline.h"
#include "records/csv.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// How vantrel-cli writes what it read: text lines, JSON Lines or CSV, every field as the window
// shows it.
namespace vantrel::cli {

// The times and CSV fields of the records' exports, so that a CSV read here and one exported
// from a recording are written alike.
using records::csvField;
using records::utcText;
// A JSON string with its quotes, in UTF-8.
QByteArray jsonString(const QString& text);
// `msSinceEpoch` as the local time in ISO 8601 with milliseconds and the offset:
// "2026-12-17T06:04:00.123+01:00".
QString localText(qint64 msSinceEpoch);
// A field of a tab-separated line: a tab or line break inside would split it.
QByteArray tsvField(QString field);

// The polls of one page in one format.
class ReadingFormat {
public:
    // `severalPorts`: the text lines name the port, so that the polls of each can be told apart.
    ReadingFormat(OutputFormat format, std::int16_t pageId, QString pageName,
                  bool severalPorts = false);

    // The CSV header: `port`, `board`, `time_utc`, then one column per box headed by its row and
    // column captions. Empty for the other formats.
    QByteArray header() const;
    // One poll of one board. `board` empty: no identity was given.
    // text: "<local time>\t[<port>\t]<caption>\t<text>" a box; json: one object with the texts
    // under "values" and, under "numbers", the number each numeric box shows; csv: one row.
    QByteArray poll(const QString& port, const QString& board, qint64 utcMs,
                    const PageTexts& texts) const;

private:
    std::vector<const BoxText*> textsInOrder(const PageTexts& texts) const;

    OutputFormat m_format;
    QString m_pageName;
    bool m_severalPorts;
    std::vector<catalogue::Box> m_boxes;
};

// The exchanges of link, calibrate, reset and clear-energy in one format, one line each.
// text: "<port>\t<outcome>\t<request>"; json: an object with port, board, time_utc, outcome,
// request; csv: the same columns under a header.
class StepFormat {
public:
    explicit StepFormat(OutputFormat format) : m_format(format) {}
    QByteArray header() const;
    QByteArray step(const QString& port, const QString& board, qint64 utcMs, const QString& outcome,
                    const QString& request) const;

private:
    OutputFormat m_format;
};

} // namespace vantrel::cli
