#include "places.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace vantrel::places {

namespace {

// An XDG base directory: the variable when it holds an absolute path (a relative one is
// ignored, as XDG directories must be absolute), otherwise the fallback under the home folder.
QString xdgBase(const char* variable, const char* fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

} // namespace

QString settingsFilePath()
{
#ifdef Q_OS_WIN
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#else
    const QString base = xdgBase("XDG_CONFIG_HOME", ".config");
#endif
    return base + QStringLiteral("/%1/%1.conf").arg(QLatin1String(kName));
}

QString dataDirectory()
{
#ifdef Q_OS_WIN
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    const QString base = xdgBase("XDG_DATA_HOME", ".local/share");
#endif
    return base + QLatin1Char('/') + QLatin1String(kName);
}

namespace {

// The file as QSettings tells whether it changed: its size and modification time.
struct FileStamp {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {path, info.size(), info.lastModified()};
}

QMutex parsedMutex;
// The file as it was when a parse of it failed, and how.
std::optional<std::pair<FileStamp, QSettings::Status>> failedParse;

} // namespace

std::unique_ptr<QSettings> openSettings()
{
    auto settings = std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
    if (settings->status() != QSettings::NoError) {
        const QMutexLocker lock(&parsedMutex);
        failedParse = std::pair{stampOf(settings->fileName()), settings->status()};
    }
    return settings;
}

QSettings::Status settingsStatus(const QSettings& settings)
{
    if (settings.status() != QSettings::NoError)
        return settings.status();
    const QMutexLocker lock(&parsedMutex);
    if (failedParse && failedParse->first == stampOf(settings.fileName()))
        return failedParse->second;
    return QSettings::NoError;
}

} // namespace vantrel::places
