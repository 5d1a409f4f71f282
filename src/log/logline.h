#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// What one message becomes in the log file.
namespace vantrel::log {

// The longest text a line keeps; the rest is left out and counted.
inline constexpr qsizetype kLongestText = 16 * 1024;

// "2026-12-17T09:19:45.180+01:00 vantrel-cli[4711] vantrel.records: text\n": the local time with
// its offset from UTC, the program, its process id, the category and the text, made safe: no
// password, no frame unless the message is a debug one, and always one line.
QByteArray formatLine(const QDateTime& time, QStringView program, qint64 pid, QStringView category,
                      QtMsgType type, const QString& text);

// Passwords replaced by "***": in an address's user information
// ("postgresql://user:secret@host" keeps "user") and in settings written key=value
// ("password=secret", "PGPASSWORD='a b'").
QString withoutPasswords(const QString& text);

// Runs of six or more bytes written in hex with spaces, as frames are written
// ("FF 00 42 00 42 E0"), replaced by "[frame of N bytes]".
QString withoutFrames(const QString& text);

// Control characters, line and paragraph separators and the marks that reorder text on screen
// written as \n, \r, \t, \xHH or \uHHHH, so that no message breaks its line or hides part of it.
QString onOneLine(const QString& text);

} // namespace vantrel::log
