/*
 * Finds the device behind a COM port number and stores the user's choice of it.
 * resolvePortDevice() asks the environment variable first, then the settings file, then falls back
 * to the platform's default. A source that is present but unusable ends the search with a refusal
 * instead of passing on to the next one, and explainRefusedPort() turns that refusal into a
 * message. devicePathProblem() judges paths from the variable, from the file and before saving, so
 * all three obey the same rules. The functions that report a problem return an empty string when
 * there is none.
 */
#include "portmap.h"

#include "feedback/echo.h"
#include "places.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <algorithm>

namespace vantrel {

namespace {

constexpr qsizetype kLongestDevicePath = 4096; // bytes, as PATH_MAX on Linux

// The texts are sentence fragments, as callers put them in parentheses inside a longer message.
QString statusProblem(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        return QStringLiteral("it cannot be read (permission denied, or it is not a file)");
    case QSettings::FormatError:
        return QStringLiteral("it is not in the INI format Vantrel writes (a section header "
                              "without its closing ']', for instance)");
    }
    return {};
}

// Why a value read from the settings file cannot be a device, or an empty string.
QString storedValueProblem(const QVariant& value, QString& stored)
{
    // QSettings splits an INI value at unquoted commas: /dev/a,b arrives as the list "/dev/a" and
    // "b". Joining it again gives the user back something close to what the file says.
    if (value.typeId() == QMetaType::QStringList) {
        stored = value.toStringList().join(QLatin1Char(','));
        return QStringLiteral("it holds a comma outside double quotes, so it reads as a list "
                              "and not as one path; a path with a comma is written in double "
                              "quotes");
    }
    if (value.typeId() != QMetaType::QString) {
        stored.clear();
        return QStringLiteral("it is not text");
    }
    stored = value.toString();
    return devicePathProblem(stored);
}

} // namespace

// Null when no entry has this number; otherwise a pointer into kPortEntries, which the caller does
// not own.
const PortEntry* findPortEntry(int number)
{
    const auto* it = std::find_if(kPortEntries.begin(), kPortEntries.end(),
                                  [number](const PortEntry& p) { return p.number == number; });
    return it == kPortEntries.end() ? nullptr : &*it;
}

// COM numbers count from 1 and ttyS devices from 0, so COM1 is /dev/ttyS0.
QString defaultPortDevice(int number)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

// QSettings takes the part before the slash as the INI section: COM3 is stored as the key COM3
// under [ports]. explainRefusedPort() relies on this prefix.
QString portSettingsKey(int number)
{
    return QStringLiteral("ports/COM%1").arg(number);
}

QString devicePathProblem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("it is empty");
    // The limit is in bytes, not characters: 2100 letters of two UTF-8 bytes each make 4200 and
    // are refused.
    if (path.toUtf8().size() > kLongestDevicePath)
        return QStringLiteral("it is longer than %1 bytes").arg(kLongestDevicePath);
    if (std::any_of(path.begin(), path.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("it holds control characters");
#ifndef Q_OS_WIN
    // A relative path would name a different device depending on the working directory. Windows is
    // left out because names such as COM3 are not absolute paths.
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("it is not an absolute path");
#endif
    return {};
}

QString settingsFileProblem()
{
    // The temporary QSettings lives until the end of the full expression, so the reference stays
    // valid during the call.
    return statusProblem(places::settingsStatus(*places::openSettings()));
}

PortDevice resolvePortDevice(int number)
{
    PortDevice device;
    const QByteArray variable = "VANTREL_COM" + QByteArray::number(number);
    if (qEnvironmentVariableIsSet(variable.constData())) {
        const QString overridden = qEnvironmentVariable(variable.constData());
        // An empty variable is an unset one, as the shell's "VAR= program" means.
        if (!overridden.isEmpty()) {
            // Source and stored text are filled in before the check, so a refused device still
            // tells where it came from and what it said.
            device.source = PortDevice::Source::Environment;
            device.variable = QString::fromLatin1(variable);
            device.stored = overridden;
            const QString problem = devicePathProblem(overridden);
            if (!problem.isEmpty()) {
                device.refusal = {PortRefusal::Kind::Variable, device.variable, {}, problem};
                return device;
            }
            device.path = overridden;
            return device;
        }
    }

    const auto settings = places::openSettings();
    const QString key = portSettingsKey(number);
    // Must come before contains(): in a file that could not be parsed the key may just seem
    // absent, and the default device would be opened in place of the chosen one.
    if (const QString problem = statusProblem(places::settingsStatus(*settings));
        !problem.isEmpty()) {
        device.source = PortDevice::Source::Settings;
        device.refusal = {PortRefusal::Kind::SettingsFile, key, places::settingsFilePath(),
                          problem};
        return device;
    }
    if (!settings->contains(key)) {
        device.path = defaultPortDevice(number);
        return device;
    }
    device.source = PortDevice::Source::Settings;
    // Fills device.stored even when the value is refused; device.path is set only once the value
    // has passed.
    const QString problem = storedValueProblem(settings->value(key), device.stored);
    if (!problem.isEmpty()) {
        device.refusal = {PortRefusal::Kind::Value, key, places::settingsFilePath(), problem};
        return device;
    }
    device.path = device.stored;
    return device;
}

// The arguments go into one arg() call, which replaces all placeholders in a single pass, so a
// "%2" inside the entry's name or a path is left as it is. Gives an empty string for a device that
// was not refused.
QString explainRefusedPort(const QString& entry, const PortDevice& device)
{
    const PortRefusal& r = device.refusal;
    const QString name = echo(entry);
    switch (r.kind) {
    case PortRefusal::Kind::None:
        break;
    case PortRefusal::Kind::Value:
        return QStringLiteral("%1 opens nothing: %2 in %3 cannot be used (%4), and no other "
                              "device stands in for it. Choose the device in \"Comm Port → "
                              "Port Settings...\" (or \"Restore Defaults\" there), then use %1 "
                              "again.")
            .arg(name, r.key, echo(r.file), r.problem);
    // The key is turned into the variable's name, ports/COM3 into VANTREL_COM3. That way out works
    // with a broken file because resolvePortDevice() looks at the variable first.
    case PortRefusal::Kind::SettingsFile:
        return QStringLiteral("%1 opens nothing: the settings file %2 cannot be used (%3), so "
                              "the device chosen for %1 is not known, and no other device "
                              "stands in for it. Correct the file or remove it (\"Comm Port → "
                              "Port Settings...\" then writes a new one, and \"Restore "
                              "Defaults\" there brings back the default devices), or name the "
                              "device in %4.")
            .arg(name, echo(r.file), r.problem,
                 QString(r.key).replace(QLatin1String("ports/"), QLatin1String("VANTREL_")));
    case PortRefusal::Kind::Variable:
        return QStringLiteral("%1 opens nothing: the environment variable %2 cannot be used "
                              "(%3), and no other device stands in for it. Set %2 to the full "
                              "path of the device, or unset it.")
            .arg(name, r.key, r.problem);
    }
    return {};
}

// An empty path removes the stored choice, which brings the default device back. A variable that
// is set still wins over whatever is saved here.
QString savePortDevice(int number, const QString& path)
{
    if (!path.isEmpty()) {
        if (const QString problem = devicePathProblem(path); !problem.isEmpty())
            return QStringLiteral("The device of COM%1 cannot be stored: %2.")
                .arg(number)
                .arg(problem);
    }
    const auto settings = places::openSettings();
    if (const QString problem = statusProblem(places::settingsStatus(*settings));
        !problem.isEmpty()) {
        // Writing would replace what could not be read with only what could.
        return QStringLiteral("The settings file %1 cannot be used (%2), so it is not written "
                              "over. Correct the file or remove it, then choose the devices "
                              "again.")
            .arg(echo(places::settingsFilePath()), problem);
    }
    if (path.isEmpty())
        settings->remove(portSettingsKey(number));
    else
        settings->setValue(portSettingsKey(number), path);
    // QSettings otherwise writes at some later time; syncing now lets the status below tell
    // whether the write succeeded.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        return QStringLiteral("The settings file %1 could not be written. Make it and its folder "
                              "writable, then choose the devices again.")
            .arg(echo(places::settingsFilePath()));
    return {};
}

} // namespace vantrel
