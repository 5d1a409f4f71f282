#pragma once

#include <QString>
#include <QStringList>

// The window's command line, read before any QApplication exists, so that --help and --version
// answer on a machine without a display.
namespace vantrel::app {

// What main() does with a command line: go on to the window, or print and end.
struct Startup {
    bool runWindow = false;
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// arguments[0] is the program. Qt's own options (-platform NAME, -style NAME, -reverse, ...)
// are accepted and left in place for QApplication to read.
Startup readCommandLine(const QStringList& arguments);

QString usageText();
QString versionText();

} // namespace vantrel::app
