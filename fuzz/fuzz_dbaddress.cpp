// libFuzzer harness for database addresses, as VANTREL_DATABASE or database/url hold them.
//
// Input: the address, as UTF-8.
//
// Checked on every input:
//  - an address that holds a password (a colon in the user part, found here by a reference that
//    reads the raw text) is refused for that and nothing else, and no text the program could show
//    (the cause, the problem box, the description) depends on the password: the same address
//    with another password gives the very same texts;
//  - an address with a '#', a '?' or a comma between hosts is refused;
//  - a usable address names a database without '/', a host without a comma, a port in 1..65535,
//    and nothing with a control character;
//  - no text about an address holds a control character.

#include "records/database.h"
#include "records/problems.h"
#include "records/recordstexts.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace vantrel;
using namespace vantrel::records;

namespace {

[[noreturn]] void broken(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

// A control character other than the line breaks between the lines of a problem box.
bool holdsControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c != u'\n' && c.category() == QChar::Other_Control; });
}

// Where the password of an address lies, as libpq would read it: after the first ':' of what
// comes before the last '@' of the part between "://" and the first '/', '?' or '#'. Its start
// and length; a start of -1 when there is none.
std::pair<qsizetype, qsizetype> passwordOf(const QString& address)
{
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return {-1, 0};
    qsizetype end = address.size();
    for (const char c : {'/', '?', '#'}) {
        const qsizetype at = address.indexOf(QLatin1Char(c), scheme + 3);
        if (at >= 0)
            end = std::min(end, at);
    }
    const QString authority = address.mid(scheme + 3, end - scheme - 3);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return {-1, 0};
    const qsizetype colon = authority.left(at).indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {-1, 0};
    return {scheme + 3 + colon + 1, at - colon - 1};
}

// Every text the program could show about an address.
QStringList textsAbout(const Location& location)
{
    QStringList texts{location.describe()};
    if (location.unusable) {
        texts << location.unusable->cause
              << problemText(text::kJournalNotWritten, location, *location.unusable);
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_dbaddress";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString address =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString origin = QStringLiteral("VANTREL_DATABASE");
    const Location location = Location::fromAddress(address, origin);
    if (location.backend != Backend::Postgres)
        broken("an address was read as the SQLite file", address);

    const QStringList texts = textsAbout(location);
    for (const QString& t : std::as_const(texts)) {
        if (holdsControl(t))
            broken("a text about an address holds a control character", t);
    }

    const QString trimmed = address.trimmed();
    const auto [from, length] = passwordOf(trimmed);
    if (from >= 0) {
        const QString expected = QString::fromUtf8(text::kCausePasswordInAddress).arg(origin);
        if (!location.unusable || location.unusable->cause != expected)
            broken("an address holding a password was not refused for it", address);
        QString other = trimmed;
        other.replace(from, length, QString(length + 3, u'x'));
        if (textsAbout(Location::fromAddress(other, origin)) != texts)
            broken("a text depends on the password", address);
        return 0;
    }
    if (location.unusable)
        return 0;
    if (trimmed.contains(QLatin1Char('#')) || trimmed.contains(QLatin1Char('?')))
        broken("an address with '#' or '?' was taken", address);
    if (location.databaseName.isEmpty() || location.databaseName.contains(QLatin1Char('/')))
        broken("a usable address names no database, or one with '/'", address);
    if (location.host.contains(QLatin1Char(',')))
        broken("a usable address names several servers", address);
    if (location.port < 1 || location.port > 65535)
        broken("a usable address has a port out of range", address);
    for (const QString& part : {location.databaseName, location.host, location.userName}) {
        if (std::any_of(part.begin(), part.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; }))
            broken("a usable address holds a control character", address);
    }
    return 0;
}
