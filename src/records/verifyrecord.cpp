/*
 * Turns the report of a chain check into a small JSON file beside the local database and reads it
 * back. A report goes through verifyRecordOf to saveVerifyRecord; readVerifyRecord later accepts
 * the file only when its three keys have the expected JSON types.
 */
#include "verifyrecord.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace vantrel::records {

namespace {
// A record is a few hundred bytes; anything much larger is not one.
constexpr qint64 kLongestRecord = 64 * 1024;
} // namespace

QString verifyRecordPath(const Location& local)
{
    return local.sqlitePath + QStringLiteral(".last-verify");
}

std::optional<VerifyRecord> verifyRecordOf(const VerifyReport& report, qint64 atUtcMs)
{
    const QStringList lines = report.lines();
    if (!report.readable || lines.isEmpty())
        return std::nullopt;
    return VerifyRecord{atUtcMs, report.intact(), lines.first()};
}

bool saveVerifyRecord(const QString& path, const VerifyRecord& record, QString& problem)
{
    QJsonObject object;
    // A double holds whole numbers exactly up to 2^53, far above any present time in milliseconds.
    object.insert(QStringLiteral("at_utc_ms"), double(record.atUtcMs));
    object.insert(QStringLiteral("intact"), record.intact);
    object.insert(QStringLiteral("result"), record.result);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        problem = file.errorString();
        return false;
    }
    // Narrowed before anything is written into it: the record names the bench's chain.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result of write() is not needed here: QSaveFile remembers a failed write, and commit()
    // then returns false and leaves the old record in place.
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    if (!file.commit()) {
        problem = file.errorString();
        return false;
    }
    return true;
}

std::optional<VerifyRecord> readVerifyRecord(const QString& path, QString& problem)
{
    // Cleared first, since an empty problem is what tells "none yet" from "unreadable".
    problem.clear();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
        return std::nullopt;
    }
    // One byte past the limit is enough to tell a file that is too long from one of exactly 64
    // KiB, without loading a huge file.
    const QByteArray bytes = file.read(kLongestRecord + 1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject object = document.object();
    const QJsonValue at = object.value(QLatin1String("at_utc_ms"));
    const QJsonValue intact = object.value(QLatin1String("intact"));
    const QJsonValue result = object.value(QLatin1String("result"));
    if (bytes.size() > kLongestRecord || error.error != QJsonParseError::NoError ||
        !document.isObject() || !at.isDouble() || !intact.isBool() || !result.isString()) {
        problem = QStringLiteral("%1 is not a record of a check").arg(path);
        return std::nullopt;
    }
    return VerifyRecord{static_cast<qint64>(at.toDouble()), intact.toBool(), result.toString()};
}

} // namespace vantrel::records
