/*
 * Computes the hash that ties each chained row to the one before it, and appends rows under that
 * hash. Appending reads the database's identity, looks for the last row over the tables of the
 * chain, places the new row one further on, hashes it together with that place and the last row's
 * hash, and inserts it. The field lists steer all of this: one order serves the column names, the
 * bound values and the hashed bytes. Nothing is remembered between calls, so an append depends on
 * what the database holds at that moment.
 */
#include "chain.h"

#include "database.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QtEndian>

#include <array>
#include <cstring>

namespace vantrel::records {

namespace {

// The order here is the order of the caller's values and of the hashed bytes, so moving, adding or
// dropping a field makes stored rows of the kind hash differently from what they carry.
constexpr ChainField kSessionFields[] = {
    {"program", FieldType::Text},       {"host", FieldType::Text},
    {"machine_id", FieldType::Text},    {"user_name", FieldType::Text},
    {"pid", FieldType::Integer},        {"boot_id", FieldType::Text},
    {"process_start", FieldType::Text}, {"started_utc_ms", FieldType::Integer},
};
constexpr ChainField kSessionEndFields[] = {
    {"session_uid", FieldType::Text},
    {"at_utc_ms", FieldType::Integer},
    {"end_kind", FieldType::Text},
    {"closed_by", FieldType::Text},
};
constexpr ChainField kEntryFields[] = {
    {"session_uid", FieldType::Text},    {"at_utc_ms", FieldType::Integer},
    {"host", FieldType::Text},           {"user_name", FieldType::Text},
    {"port_entry", FieldType::Text},     {"device_path", FieldType::Text},
    {"source", FieldType::Text},         {"command", FieldType::Text},
    {"parameters", FieldType::Text},     {"typed_text", FieldType::Text},
    {"encoded_value", FieldType::Text},  {"frame_hex", FieldType::Text},
    {"board_identity", FieldType::Text},
};
constexpr ChainField kOutcomeFields[] = {
    {"entry_uid", FieldType::Text},
    {"at_utc_ms", FieldType::Integer},
    {"outcome", FieldType::Text},
    {"reply_hex", FieldType::Text},
};

constexpr ChainField kCheckFields[] = {
    {"entry_uid", FieldType::Text},         {"stage", FieldType::Text},
    {"point_kind", FieldType::Text},        {"phase", FieldType::Integer},
    {"region", FieldType::Integer},         {"load_kind", FieldType::Text},
    {"reference_reading", FieldType::Text}, {"meter_reading", FieldType::Text},
    {"meter_polls", FieldType::Integer},    {"error_percent", FieldType::Text},
    {"limit_percent", FieldType::Text},     {"uncertainty_percent", FieldType::Text},
    {"verdict", FieldType::Text},
};
constexpr ChainField kReportNumberFields[] = {
    {"number", FieldType::Integer},        {"board_identity", FieldType::Text},
    {"from_utc_ms", FieldType::Integer},   {"until_utc_ms", FieldType::Integer},
    {"issued_utc_ms", FieldType::Integer}, {"session_uid", FieldType::Text},
};

constexpr char kChainTag[] = "vantrel-chain-1";
constexpr char kSeedTag[] = "vantrel-chain-seed:";

// The length prefix keeps neighbouring texts apart: "ab" then "c" and "a" then "bc" would
// otherwise feed the same bytes. "ab" becomes 'T' 00 00 00 02 'a' 'b'; the length is taken after
// the conversion, so it counts bytes and not characters.
void addText(QCryptographicHash& hash, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::array<char, 5> head{'T'};
    qToBigEndian(static_cast<quint32>(bytes.size()), head.data() + 1);
    hash.addData(QByteArrayView(head.data(), head.size()));
    hash.addData(bytes);
}

// The width is fixed, so no length is needed: 1 becomes 'I', seven zero bytes and 01.
void addInteger(QCryptographicHash& hash, qint64 value)
{
    std::array<char, 9> bytes{'I'};
    qToBigEndian(value, bytes.data() + 1);
    hash.addData(QByteArrayView(bytes.data(), bytes.size()));
}

// As the SQL drivers bind it: a null QString or QByteArray is SQL NULL too.
bool isSqlNull(const QVariant& value)
{
    if (value.isNull())
        return true;
    // In Qt 6 a QVariant that holds a null QString does not count as null itself, hence the look
    // at the content.
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().isNull();
    if (value.metaType().id() == QMetaType::QByteArray)
        return value.toByteArray().isNull();
    return false;
}

void addValue(QCryptographicHash& hash, const QVariant& value, FieldType type)
{
    // Null is sorted out first, because toString() would turn it into an empty text, and NULL and
    // "" would then hash alike.
    if (isSqlNull(value)) {
        hash.addData(QByteArrayView("N", 1));
        return;
    }
    if (type == FieldType::Integer) {
        const int id = value.metaType().id();
        // The stored value's own type decides, not whether it converts: the text "5" in an integer
        // column falls through to addText and hashes unlike the number 5.
        if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::ULongLong ||
            id == QMetaType::UInt || id == QMetaType::Long || id == QMetaType::Short) {
            addInteger(hash, value.toLongLong());
            return;
        }
    }
    addText(hash, value.toString());
}

QString hexOf(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

QString columnsOf(const ChainKind& kind)
{
    QStringList columns;
    for (const ChainField& field : kind.fields)
        columns.append(QLatin1String(field.column));
    return columns.join(QStringLiteral(", "));
}

} // namespace

// The name goes into the row's hash, the table only into SQL. The verifier tells kinds apart by
// the addresses of these objects, so a copy of one would not count as the same kind.
const ChainKind kSessionRow{"session", "sessions", kSessionFields};
const ChainKind kSessionEndRow{"session end", "session_ends", kSessionEndFields};
const ChainKind kEntryRow{"entry", "journal_entries", kEntryFields};
const ChainKind kOutcomeRow{"outcome", "journal_outcomes", kOutcomeFields};
const ChainKind kCheckRow{"check", "journal_checks", kCheckFields};
const ChainKind kReportNumberRow{"report number", "report_numbers", kReportNumberFields};

QString newUid(qint64 atUtcMs)
{
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    std::array<uchar, 16> bytes{};
    std::memcpy(bytes.data(), random.data(), bytes.size());
    // The mask keeps the low 48 bits; the loop then writes them highest byte first (shifts 40, 32,
    // down to 0), so that the text sorts by time.
    const quint64 ms = static_cast<quint64>(atUtcMs) & 0xFFFF'FFFF'FFFFull;
    for (int i = 0; i < 6; ++i)
        bytes[i] = static_cast<uchar>(ms >> (8 * (5 - i)));
    // Four bits go to the version and two to the variant, which leaves 128 - 48 - 6 = 74 random
    // bits to tell uids of the same millisecond apart.
    bytes[6] = static_cast<uchar>(0x70 | (bytes[6] & 0x0F)); // version 7
    bytes[8] = static_cast<uchar>(0x80 | (bytes[8] & 0x3F)); // the RFC variant
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return QUuid::fromRfc4122(raw).toString(QUuid::WithoutBraces);
}

// The database's id is part of the seed, so the first rows of different databases start from
// different hashes.
QString chainSeed(const QString& dbId)
{
    return hexOf(
        QCryptographicHash::hash(QByteArray(kSeedTag) + dbId.toUtf8(), QCryptographicHash::Sha256));
}

QString rowHash(const ChainKind& kind, const ChainLink& link, const QString& uid,
                const QVariantList& values)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(kChainTag, sizeof kChainTag - 1));
    addText(hash, QString::fromLatin1(kind.name));
    addText(hash, link.dbId);
    addInteger(hash, link.chainSeq);
    addText(hash, link.prevHash);
    addText(hash, uid);
    // A value the caller left out hashes as NULL and one beyond the kind's fields is not hashed,
    // so `values` needs to match the field list.
    for (std::size_t i = 0; i < kind.fields.size(); ++i) {
        const QVariant value = i < static_cast<std::size_t>(values.size())
                                   ? values[static_cast<qsizetype>(i)]
                                   : QVariant();
        addValue(hash, value, kind.fields[i].type);
    }
    return hexOf(hash.result());
}

std::optional<QString> databaseId(Database& database, Fault& fault)
{
    QSqlQuery query(database.connection());
    if (!query.exec(QStringLiteral("SELECT db_id FROM database_identity"))) {
        fault = database.faultOf(query.lastError());
        database.noteFailure();
        return std::nullopt;
    }
    if (!query.next()) {
        fault = {Failure::Other, QStringLiteral("the database has no identity")};
        return std::nullopt;
    }
    return query.value(0).toString();
}

std::optional<ChainHeadLink> chainHead(Database& database, const QString& dbId, Fault& fault,
                                       ChainKinds kinds)
{
    // Each table's last row by its (db_id, chain_seq) index, then the latest of them.
    QStringList parts;
    for (const ChainKind* kind : kinds) {
        // The inner SELECT is wrapped because SQLite takes no ORDER BY or LIMIT directly on a
        // branch of a UNION ALL. Heads of 7 in one table and 9 in another leave 9 as the chain's
        // head.
        parts.append(QStringLiteral("SELECT * FROM (SELECT chain_seq, row_hash FROM %1 WHERE "
                                    "db_id = :db ORDER BY chain_seq DESC LIMIT 1) AS %1_head")
                         .arg(QLatin1String(kind->table)));
    }
    QSqlQuery query(database.connection());
    query.prepare(QStringLiteral("SELECT chain_seq, row_hash FROM (") +
                  parts.join(QStringLiteral(" UNION ALL ")) +
                  QStringLiteral(") AS heads ORDER BY chain_seq DESC LIMIT 1"));
    query.bindValue(QStringLiteral(":db"), dbId);
    if (!run(database, query, fault))
        return std::nullopt;
    // Place 0 with the seed lets the first append use the same arithmetic as later ones: it gets 0
    // + 1 and the seed as its prev_hash.
    if (!query.next())
        return ChainHeadLink{0, chainSeed(dbId)};
    return ChainHeadLink{query.value(0).toLongLong(), query.value(1).toString()};
}

std::optional<qint64> appendChained(Database& database, const ChainKind& kind, const QString& uid,
                                    const QVariantList& values, Fault& fault,
                                    std::optional<qint64> id, ChainKinds kinds)
{
    const std::optional<QString> dbId = databaseId(database, fault);
    if (!dbId)
        return std::nullopt;
    // `kinds` has to cover the tables that hold rows of this chain: a table left out could hide
    // the real head, and the new row would take a place already used.
    const std::optional<ChainHeadLink> head = chainHead(database, *dbId, fault, kinds);
    if (!head)
        return std::nullopt;
    const ChainLink link{*dbId, head->chainSeq + 1, head->rowHash};

    const bool postgres = database.backend() == Backend::Postgres;
    QString columns =
        QStringLiteral("uid, db_id, chain_seq, prev_hash, row_hash, ") + columnsOf(kind);
    QString marks = QStringLiteral("?, ?, ?, ?, ?");
    for (std::size_t i = 0; i < kind.fields.size(); ++i)
        marks += QStringLiteral(", ?");
    QString overriding;
    if (id) {
        // Values are bound by position, so the id goes to the front of the columns and of the
        // marks, and is bound first below.
        columns.prepend(QStringLiteral("id, "));
        marks.prepend(QStringLiteral("?, "));
        // PostgreSQL refuses an explicit value for a GENERATED ALWAYS identity column without this
        // clause.
        if (postgres)
            overriding = QStringLiteral(" OVERRIDING SYSTEM VALUE");
    }
    QSqlQuery query(database.connection());
    query.prepare(QStringLiteral("INSERT INTO %1 (%2)%3 VALUES (%4) RETURNING id")
                      .arg(QLatin1String(kind.table), columns, overriding, marks));
    if (id)
        query.addBindValue(*id);
    query.addBindValue(uid);
    query.addBindValue(link.dbId);
    query.addBindValue(link.chainSeq);
    query.addBindValue(link.prevHash);
    query.addBindValue(rowHash(kind, link, uid, values));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!run(database, query, fault))
        return std::nullopt;
    if (!query.next()) {
        fault = database.faultOf(query.lastError());
        return std::nullopt;
    }
    const qint64 newId = query.value(0).toLongLong();
    // Resets the statement, so that the INSERT is no longer active when the caller goes on to
    // commit.
    query.finish();
    return newId;
}

} // namespace vantrel::records
