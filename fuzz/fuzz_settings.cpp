// libFuzzer harness for the settings file: whatever bytes lie in it, a COM entry opens what the
// file says or nothing, and the records go where it says or nowhere.
//
// Input: the settings file's bytes. Each input's files get a modification time of their own, one
// second after the last: QSettings serves a file it has read once from memory while its size and
// time stay the same.
//
// Checked on every input, against a fresh QSettings reading of the same file:
//  - a file QSettings cannot read or parse refuses every COM entry and the database;
//  - an entry the file does not name opens the default device; one it names opens exactly that
//    text when it is a device path, and otherwise nothing: never the default in its place;
//  - a non-empty database/url never yields the SQLite file, and a usable one names a database;
//  - a usable value written back through the program's own writer reads back exactly.

#include "records/database.h"
#include "settings/places.h"
#include "settings/portmap.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace vantrel;

namespace {

std::unique_ptr<QTemporaryDir> folder;
quint64 inputs = 0;

[[noreturn]] void broken(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/fuzz_settings-XXXXXX"));
    for (const char* variable :
         {"VANTREL_COM1", "VANTREL_COM2", "VANTREL_COM6", "VANTREL_DATABASE"})
        qunsetenv(variable);
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString home = folder->path();
    QDir().mkpath(home + QStringLiteral("/vantrel"));
    const QDateTime written = QDateTime::fromSecsSinceEpoch(qint64(1000000000) + qint64(++inputs));
    const auto write = [&bytes, &written](const QString& path) {
        QFile f(path);
        // Flushed first: a write after the time is set would set it again.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
            !f.flush() || !f.setFileTime(written, QFileDevice::FileModificationTime))
            broken("the harness could not write a file");
    };
    // The reference reads a copy of its own: its first parse, with a status that tells.
    write(home + QStringLiteral("/reference.conf"));
    const QSettings reference(home + QStringLiteral("/reference.conf"), QSettings::IniFormat);
    const bool readable = reference.status() == QSettings::NoError;

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    write(places::settingsFilePath());
    QStringList usableValues;
    for (const int n : {1, 2, 6}) {
        const PortDevice device = resolvePortDevice(n);
        const QString key = portSettingsKey(n);
        if (!readable) {
            if (device.refusal.kind != PortRefusal::Kind::SettingsFile || !device.path.isEmpty())
                broken("an entry of an unreadable file was not refused", key);
            continue;
        }
        if (!reference.contains(key)) {
            if (!device.usable() || device.path != defaultPortDevice(n))
                broken("an entry the file does not name is not the default",
                       key + QLatin1Char(' ') + device.path + QLatin1Char(' ') +
                           device.refusal.problem);
            continue;
        }
        const QVariant value = reference.value(key);
        const bool usable =
            value.typeId() == QMetaType::QString && devicePathProblem(value.toString()).isEmpty();
        if (usable) {
            if (!device.usable() || device.path != value.toString())
                broken("a usable value does not open exactly itself", key);
            usableValues.append(value.toString());
        } else {
            if (device.usable() || !device.path.isEmpty() ||
                device.refusal.kind != PortRefusal::Kind::Value)
                broken("a value that cannot be used was not refused", key);
            if (explainRefusedPort(QStringLiteral("COM%1").arg(n), device)
                    .contains(defaultPortDevice(n)))
                broken("a refusal offers the default device", key);
        }
    }

    const records::Location location = records::configuredLocation();
    const QString urlKey = QStringLiteral("database/url");
    const bool named =
        reference.contains(urlKey) && !(reference.value(urlKey).typeId() == QMetaType::QString &&
                                        reference.value(urlKey).toString().isEmpty());
    if (!readable || named) {
        if (location.backend == records::Backend::Sqlite)
            broken("a database/url that is there, or a file that cannot be read, gave SQLite");
    } else if (location.backend != records::Backend::Sqlite || location.unusable) {
        broken("no database/url, yet not the SQLite file");
    }
    if (location.backend == records::Backend::Postgres && !location.unusable &&
        (location.databaseName.isEmpty() || location.port < 1 || location.port > 65535))
        broken("a usable address without a database or with a port out of range");

    // A usable value written by the program's own writer into a file of its own reads back
    // exactly.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/written")));
    for (const QString& value : std::as_const(usableValues)) {
        QFile::remove(places::settingsFilePath());
        if (!savePortDevice(2, value).isEmpty() || portDevicePath(2) != value)
            broken("a usable value does not come back as written", value);
    }
    return 0;
}
