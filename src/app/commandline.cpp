#include "commandline.h"

#include <array>
#include <optional>

namespace vantrel::app {

namespace {

enum class QtValue {
    None,     // a flag
    Next,     // the value is the next argument
    NextOrEq, // the next argument, or joined with '=' (-style=fusion)
};

struct QtOption {
    const char* name; // without its dash
    QtValue value;
};

// The options that QGuiApplication, QApplication, QCoreApplication and the X11 platform plugin
// take out of argv themselves. Qt reads each with one dash or two, and only the ones marked
// NextOrEq also as name=value.
constexpr std::array kQtOptions{
    QtOption{"platform", QtValue::Next},
    QtOption{"platformpluginpath", QtValue::Next},
    QtOption{"platformtheme", QtValue::Next},
    QtOption{"plugin", QtValue::Next},
    QtOption{"qwindowgeometry", QtValue::Next},
    QtOption{"geometry", QtValue::Next},
    QtOption{"qwindowtitle", QtValue::Next},
    QtOption{"title", QtValue::Next},
    QtOption{"qwindowicon", QtValue::Next},
    QtOption{"icon", QtValue::Next},
    QtOption{"session", QtValue::Next},
    QtOption{"style", QtValue::NextOrEq},
    QtOption{"stylesheet", QtValue::NextOrEq},
    QtOption{"qmljsdebugger", QtValue::NextOrEq},
    QtOption{"display", QtValue::Next},
    QtOption{"name", QtValue::Next},
    QtOption{"visual", QtValue::Next},
    QtOption{"reverse", QtValue::None},
    QtOption{"testability", QtValue::None},
    QtOption{"widgetcount", QtValue::None},
    QtOption{"sync", QtValue::None},
    QtOption{"nograb", QtValue::None},
    QtOption{"dograb", QtValue::None},
};

enum class Kind { Qt, QtWithValueNext, Help, Version, Unknown };

Kind read(const QString& argument)
{
    if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
        return Kind::Help;
    if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
        return Kind::Version;

    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool joined = equals >= 0;
    if (joined)
        name.truncate(equals);
    for (const QtOption& option : kQtOptions) {
        if (name != QLatin1String(option.name))
            continue;
        if (option.value == QtValue::None)
            return joined ? Kind::Unknown : Kind::Qt;
        if (joined)
            return option.value == QtValue::NextOrEq ? Kind::Qt : Kind::Unknown;
        return Kind::QtWithValueNext;
    }
    return Kind::Unknown;
}

Startup fail(const QString& message)
{
    Startup s;
    s.exitCode = 2;
    s.standardError = QStringLiteral("vantrel: %1\n\n").arg(message) + usageText();
    return s;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "Usage: vantrel [options]\n"
        "\n"
        "Watches and calibrates a three-phase electricity metering board over one RS-232 line.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Show this help and exit.\n"
        "  -v, --version  Show the version and exit.\n"
        "\n"
        "Qt's own options are accepted too, for example -platform NAME, -style NAME, -reverse.\n"
        "\n"
        "Environment:\n"
        "  VANTREL_COM1, VANTREL_COM2, VANTREL_COM6\n"
        "                 The device that COM1, COM2 or COM6 opens instead of /dev/ttyS0,\n"
        "                 /dev/ttyS1 or /dev/ttyS5: a USB adapter, /dev/serial/by-id/...,\n"
        "                 or the simulated meter's pseudo-terminal.\n"
        "\n"
        "Files:\n"
        "  $XDG_CONFIG_HOME/vantrel/vantrel.conf   settings (~/.config/vantrel/vantrel.conf)\n"
        "  $XDG_DATA_HOME/vantrel/                 data (~/.local/share/vantrel/)\n");
}

QString versionText()
{
    return QStringLiteral("vantrel " VANTREL_VERSION "\n");
}

Startup readCommandLine(const QStringList& arguments)
{
    std::optional<Kind> answer; // the first of --help and --version
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-") ||
            argument == QLatin1String("--"))
            return fail(QStringLiteral("unexpected argument: %1").arg(argument));
        const Kind kind = read(argument);
        switch (kind) {
        case Kind::Unknown:
            return fail(QStringLiteral("unknown option: %1").arg(argument));
        case Kind::QtWithValueNext:
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("option %1 needs a value").arg(argument));
            ++i;
            break;
        case Kind::Help:
        case Kind::Version:
            if (!answer)
                answer = kind;
            break;
        case Kind::Qt:
            break;
        }
    }
    Startup s;
    if (answer == Kind::Help)
        s.standardOutput = usageText();
    else if (answer == Kind::Version)
        s.standardOutput = versionText();
    else
        s.runWindow = true;
    return s;
}

} // namespace vantrel::app
