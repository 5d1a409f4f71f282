#include "places.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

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

std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
}

} // namespace vantrel::places
