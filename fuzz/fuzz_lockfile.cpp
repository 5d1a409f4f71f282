// libFuzzer harness for lock files: the process id parser and the bounded reader, on whatever a
// user of the machine could leave in a lock folder.
//
// Input: byte 0 picks what lies at the path (a regular file holding the rest, a named pipe, a link
// to such a file, a folder); the rest is the file's contents.
//
// Checked on every input:
//  - a process id is accepted only as a plain decimal from 1 to 2^31 - 1 on the first line within
//    the first 128 bytes, and is the one a reference parse written here finds;
//  - nothing past the first 128 bytes changes the answer;
//  - the reader opens only a regular file: a pipe, a link or a folder is named and never read
//    (a blocking open would hang the run, which libFuzzer reports as a time-out);
//  - what it reads is exactly the file's first min(size, 128) bytes, and a file longer than any
//    lock file is not read at all.

#include "link/lockfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;

namespace {

std::unique_ptr<QTemporaryDir> folder;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The reference: the first line of the first 128 bytes, blanks (space, tab, CR) around it, then
// ASCII digits only, compared as text against 2147483647 so that no arithmetic can wrap.
std::optional<qint64> referenceId(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(128);
    qsizetype end = head.indexOf('\n');
    if (end < 0) {
        if (head.size() == 128)
            return std::nullopt;
        end = head.size();
    }
    QByteArray line = head.left(end);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.isEmpty() && blank(line.front()))
        line.remove(0, 1);
    while (!line.isEmpty() && blank(line.back()))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    for (const char c : line) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    while (line.size() > 1 && line.front() == '0')
        line.remove(0, 1);
    if (line.size() > 10 || (line.size() == 10 && line > "2147483647"))
        return std::nullopt;
    const qint64 value = line.toLongLong();
    if (value < 1)
        return std::nullopt;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_lockfile";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // In memory when the machine has it: the harness writes a file on every input.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/fuzz_lockfile-XXXXXX"));
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray contents(reinterpret_cast<const char*>(data + 1),
                              static_cast<qsizetype>(size - 1));

    const std::optional<qint64> parsed = lockfile::parseProcessId(contents);
    if (parsed != referenceId(contents))
        broken("the process id differs from the reference parse");
    if (parsed && (*parsed < 1 || *parsed > 2147483647))
        broken("a process id out of range was accepted");
    if (contents.size() >= 128 &&
        (lockfile::parseProcessId(contents.left(128)) != parsed ||
         lockfile::parseProcessId(contents.left(128) + QByteArray(64, '7')) != parsed))
        broken("bytes past the first 128 changed the answer");

    const QString path = folder->filePath(QStringLiteral("LCK..ttyUSB0"));
    const QString target = path + QStringLiteral(".target");
    const QByteArray encoded = QFile::encodeName(path);
    const int kind = data[0] % 4;
    bool made = false;
    switch (kind) {
    case 0:
    case 2: {
        QFile f(kind == 0 ? path : target);
        made = f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
        f.close();
        if (kind == 2)
            made = made && QFile::link(target, path);
        break;
    }
    case 1:
        made = ::mkfifo(encoded.constData(), 0600) == 0;
        break;
    case 3:
        made = QDir().mkdir(path);
        break;
    }
    if (!made)
        broken("the harness could not make its file");

    const lockfile::Reading r = lockfile::read(path);
    using State = lockfile::Reading::State;
    switch (kind) {
    case 0:
        if (contents.size() > lockfile::kLongestLockFile) {
            if (r.state != State::TooLong || !r.head.isEmpty())
                broken("a file longer than any lock file was read");
        } else if (r.state != State::Read || r.head != contents.left(lockfile::kReadLimit)) {
            broken("a regular file was not read as its first 128 bytes");
        }
        break;
    case 1:
    case 2:
    case 3:
        if (r.state != State::NotRegular || !r.head.isEmpty())
            broken("something other than a regular file was opened");
        break;
    }
    if (r.head.size() > lockfile::kReadLimit)
        broken("more than 128 bytes were read");

    if (kind == 3)
        QDir().rmdir(path);
    else
        ::unlink(encoded.constData());
    if (kind == 2)
        QFile::remove(target);
    return 0;
}
