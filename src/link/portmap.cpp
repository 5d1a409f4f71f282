/*
 * Turns a COM entry's number into the path of the device to open, and stores the path chosen for
 * it. A lookup stops at the first source that answers: the environment variable, then the settings
 * entry, then the platform's default. Only the settings entry is put through devicePathProblem(),
 * and a refused one leads to the default and a complaint on stderr. Lookups and saves meet in the
 * settings through the key that portSettingsKey() builds, so both must keep using it.
 */
#include "portmap.h"

#include "places.h"

#include <QSet>
#include <QSettings>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>

namespace vantrel {

namespace {

constexpr qsizetype kLongestDevicePath = 4096; // bytes, as PATH_MAX on Linux

// Each complaint about the settings file once per run, not at every port choice.
void complainOnce(const QString& complaint)
{
    // The whole text is the key, so a complaint that names another port or another path is still
    // printed.
    static QSet<QString> told;
    if (told.contains(complaint))
        return;
    told.insert(complaint);
    std::fprintf(stderr, "vantrel: %s\n", qPrintable(complaint));
}

} // namespace

const PortEntry* findPortEntry(int number)
{
    const auto* it = std::find_if(kPortEntries.begin(), kPortEntries.end(),
                                  [number](const PortEntry& p) { return p.number == number; });
    return it == kPortEntries.end() ? nullptr : &*it;
}

QString defaultPortDevice(int number)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    // COM numbers start at 1 and the ttyS numbers at 0, so COM6 gives /dev/ttyS5.
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

QString portSettingsKey(int number)
{
    return QStringLiteral("ports/COM%1").arg(number);
}

QString devicePathProblem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("it is empty");
    // Counted in UTF-8 bytes, not characters: 2,100 times "é" is 4,200 bytes and is refused, while
    // exactly 4,096 bytes pass.
    if (path.toUtf8().size() > kLongestDevicePath)
        return QStringLiteral("it is longer than %1 bytes").arg(kLongestDevicePath);
    if (std::any_of(path.begin(), path.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("it holds control characters");
#ifndef Q_OS_WIN
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("it is not an absolute path");
#endif
    return {};
}

PortDevice resolvePortDevice(int number)
{
    const QByteArray variable = "VANTREL_COM" + QByteArray::number(number);
    const QString overridden = qEnvironmentVariable(variable.constData());
    if (!overridden.isEmpty())
        return {overridden, PortDevice::Source::Environment, QString::fromLatin1(variable)};

    const auto settings = places::openSettings();
    if (settings->status() != QSettings::NoError) {
        complainOnce(QStringLiteral("the settings file %1 cannot be read; using the default "
                                    "devices")
                         .arg(places::settingsFilePath()));
        return {defaultPortDevice(number), PortDevice::Source::Default, {}};
    }
    const QString key = portSettingsKey(number);
    // A missing key is the normal case and draws no complaint; a key stored with an empty value
    // goes on to devicePathProblem() and does.
    if (!settings->contains(key))
        return {defaultPortDevice(number), PortDevice::Source::Default, {}};
    const QString stored = settings->value(key).toString();
    const QString problem = devicePathProblem(stored);
    if (!problem.isEmpty()) {
        complainOnce(QStringLiteral("%1 in %2 is not used (%3); COM%4 opens %5")
                         .arg(key, places::settingsFilePath(), problem)
                         .arg(number)
                         .arg(defaultPortDevice(number)));
        return {defaultPortDevice(number), PortDevice::Source::Default, {}};
    }
    return {stored, PortDevice::Source::Settings, {}};
}

void savePortDevice(int number, const QString& path)
{
    const auto settings = places::openSettings();
    if (path.isEmpty())
        settings->remove(portSettingsKey(number));
    else
        settings->setValue(portSettingsKey(number), path);
    // Writes the change out now instead of leaving it to the event loop or the QSettings
    // destructor.
    settings->sync();
}

} // namespace vantrel
