#include "privatefiles.h"

#include "recordstexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel::records {

#ifdef Q_OS_UNIX

namespace {

constexpr mode_t kOthersMayUse = S_IRWXG | S_IRWXO;

// Narrows `path` to `mode` when group or others have any right on it; true when it did.
bool narrow(const QByteArray& path, mode_t mode)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || S_ISLNK(status.st_mode) ||
        (status.st_mode & kOthersMayUse) == 0)
        return false;
    return ::chmod(path.constData(), mode) == 0;
}

} // namespace

bool makePrivateFolder(const QString& folder, QStringList& notices)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), S_IRWXU) == 0)
        return true;
    if (errno == ENOENT) {
        // The parents as the umask has them (they are not the records' own), then the folder.
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
            return false;
        if (::mkdir(path.constData(), S_IRWXU) == 0)
            return true;
    }
    if (errno != EEXIST)
        return false;
    if (narrow(path, S_IRWXU))
        notices.append(
            QString::fromUtf8(text::kNarrowedFolder).arg(QDir::toNativeSeparators(folder)));
    return QFileInfo(folder).isDir();
}

void makePrivateFile(const QString& path, bool create, bool narrowIt, QStringList& notices)
{
    const QByteArray name = QFile::encodeName(path);
    if (create) {
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
    }
    if (narrowIt && narrow(name, S_IRUSR | S_IWUSR))
        notices.append(QString::fromUtf8(text::kNarrowedFile).arg(QDir::toNativeSeparators(path)));
}

#else

// Elsewhere the user's profile folder keeps the records private.
bool makePrivateFolder(const QString& folder, QStringList&)
{
    return QDir().mkpath(folder);
}

void makePrivateFile(const QString&, bool, bool, QStringList&) {}

#endif

} // namespace vantrel::records
