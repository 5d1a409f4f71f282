/*
 * Brings a PostgreSQL database to this program's schema, gives a bench role just enough rights to
 * copy into it, and tells whether a connection's role could alter the copies. In setUpWorkshop()
 * the backend and the role name are checked before connecting, and the schema is migrated before
 * the role is looked at, because the grants name its tables. The role statements are first
 * gathered in a list and then run in one transaction. A failure returns nullopt with the reason in
 * `fault`.
 */
#include "workshopsetup.h"

#include "database.h"
#include "recordstexts.h"
#include "schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace vantrel::records {

namespace {

// The tables a bench copies into (insert and select) and those it only reads.
constexpr const char* kCopiedTables[] = {"sessions",         "session_ends",   "journal_entries",
                                         "journal_outcomes", "journal_checks", "report_numbers",
                                         "recordings",       "polls",          "readings"};
// A bench reads these but gets no INSERT on them: readCopyMark() compares the workshop's version
// with the program's.
constexpr const char* kReadTables[] = {"schema_version", "database_identity"};

// Identifiers cannot be bound as values, so they are quoted into the statement, with inner quotes
// doubled: a"b becomes "a""b". Quoting also keeps upper case, which PostgreSQL would otherwise
// fold to lower case, so the name matches the exact comparison with rolname.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// First column of the first row. Nullopt means the query failed; an invalid QVariant means it ran
// but gave no row, which toLongLong() reads as 0 and toBool() as false.
std::optional<QVariant> single(Database& database, const QString& sql, const QVariantList& values,
                               Fault& fault)
{
    QSqlQuery query(database.connection());
    query.prepare(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    if (!run(database, query, fault))
        return std::nullopt;
    return query.next() ? query.value(0) : QVariant();
}

} // namespace

std::optional<WorkshopSetup> setUpWorkshop(Database& owner, const QString& benchRole, Fault& fault)
{
    if (owner.backend() != Backend::Postgres) {
        fault = {Failure::Address, QString::fromUtf8(text::kCauseSetupNeedsPostgres)};
        return std::nullopt;
    }
    // One leading character and up to 62 more make 63, the longest identifier PostgreSQL keeps by
    // default; it would cut a longer name short.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!benchRole.isEmpty() && !plainName.match(benchRole).hasMatch()) {
        fault = {Failure::Other, QString::fromUtf8(text::kCauseRoleName).arg(benchRole)};
        return std::nullopt;
    }
    if (!owner.connect(fault))
        return std::nullopt;

    WorkshopSetup setup;
    // Read before migrate(), as afterwards the old version is gone and the three messages below
    // could not be told apart.
    const std::optional<int> before = schemaVersion(owner, fault);
    if (!before)
        return std::nullopt;
    setup.versionBefore = *before;
    if (!migrate(owner, kSchemaVersion, fault))
        return std::nullopt;
    setup.versionAfter = kSchemaVersion;
    const QString where = owner.location().describe();
    if (setup.versionBefore == 0)
        setup.lines << QString::fromUtf8(text::kSetupCreated).arg(kSchemaVersion).arg(where);
    else if (setup.versionBefore < kSchemaVersion)
        setup.lines << QString::fromUtf8(text::kSetupMigrated)
                           .arg(setup.versionBefore)
                           .arg(kSchemaVersion)
                           .arg(where);
    else
        setup.lines << QString::fromUtf8(text::kSetupUpToDate).arg(kSchemaVersion).arg(where);
    if (benchRole.isEmpty())
        return setup;

    setup.benchRole = benchRole;
    // Each query runs only if the one before succeeded, so the single test of `exists` covers all
    // three and `fault` holds the first failure.
    const std::optional<QVariant> me =
        single(owner, QStringLiteral("SELECT current_user"), {}, fault);
    const std::optional<QVariant> schema =
        me ? single(owner, QStringLiteral("SELECT current_schema()"), {}, fault) : std::nullopt;
    const std::optional<QVariant> exists =
        schema ? single(owner, QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?"),
                        {benchRole}, fault)
               : std::nullopt;
    if (!exists)
        return std::nullopt;
    // The REVOKE statements below would otherwise strip the owner's own rights on its tables.
    if (me->toString() == benchRole) {
        fault = {Failure::Other, QString::fromUtf8(text::kCauseRoleIsOwner).arg(benchRole)};
        return std::nullopt;
    }

    const QString role = quoted(benchRole);
    QStringList statements;
    // Asked up front so that the message can name both the missing role and the connected one.
    if (exists->toLongLong() == 0) {
        const std::optional<QVariant> mayCreate =
            single(owner,
                   QStringLiteral("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = "
                                  "current_user"),
                   {}, fault);
        if (!mayCreate)
            return std::nullopt;
        if (!mayCreate->toBool()) {
            fault = {Failure::ReadOnly,
                     QString::fromUtf8(text::kCauseRoleMissing).arg(benchRole, me->toString())};
            return std::nullopt;
        }
        statements << QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role);
        // Set before the statement has run, but `setup` is returned only after the commit, so a
        // caller never sees it for a role that was not created.
        setup.roleCreated = true;
    }
    statements
        << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(quoted(schema->toString()), role);
    // Revoking first makes a second run narrow an existing role too: an UPDATE or DELETE once
    // granted to it directly goes away. Nine tables here and two below give 22 statements, 23 with
    // the schema grant and 24 when the role is created.
    for (const char* table : kCopiedTables) {
        statements
            << QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(QLatin1String(table), role)
            << QStringLiteral("GRANT SELECT, INSERT ON %1 TO %2").arg(QLatin1String(table), role);
    }
    for (const char* table : kReadTables) {
        statements << QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(QLatin1String(table), role)
                   << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(QLatin1String(table), role);
    }
    // PostgreSQL runs CREATE ROLE, GRANT and REVOKE transactionally, so a failure halfway does not
    // leave the role revoked but not yet granted.
    WriteTransaction transaction(owner);
    if (!transaction.begin(fault))
        return std::nullopt;
    for (const QString& sql : statements) {
        if (!runStatement(owner, sql, fault))
            return std::nullopt;
    }
    if (!transaction.commit(fault))
        return std::nullopt;
    if (setup.roleCreated)
        setup.lines << QString::fromUtf8(text::kSetupRoleCreated).arg(benchRole);
    setup.lines << QString::fromUtf8(text::kSetupRoleGranted).arg(benchRole);
    return setup;
}

std::optional<bool> connectedAsOwner(Database& database, Fault& fault)
{
    if (database.backend() != Backend::Postgres)
        return false;
    if (!database.connect(fault))
        return std::nullopt;
    // pg_has_role() also counts membership in the owning role, not just being it. journal_entries
    // stands for all the tables; where it does not exist the inner SELECT yields NULL, which
    // COALESCE turns into false.
    const std::optional<QVariant> owns = single(
        database,
        QStringLiteral("SELECT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) OR "
                       "COALESCE((SELECT pg_has_role(current_user, tableowner, 'USAGE') FROM "
                       "pg_tables WHERE schemaname = current_schema() AND tablename = "
                       "'journal_entries'), false)"),
        {}, fault);
    if (!owns)
        return std::nullopt;
    return owns->toBool();
}

} // namespace vantrel::records
