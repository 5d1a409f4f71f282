#include "app/appicon.h"
#include "app/commandline.h"
#include "forms/forms.h"
#include "link/qserialportline.h"
#include "ui/mainwindow.h"
#include "ui/messageboxprompts.h"

#include <QApplication>

#include <cstdio>

namespace {

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

int main(int argc, char* argv[])
{
    // Before QApplication, which needs a display: --help and --version must not.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const vantrel::app::Startup startup = vantrel::app::readCommandLine(arguments);
    if (!startup.runWindow) {
        print(stdout, startup.standardOutput);
        print(stderr, startup.standardError);
        return startup.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // Matches the installed desktop entry, so that a Wayland compositor shows its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
    QApplication::setWindowIcon(vantrel::app::appIcon());
    // Before the first widget, so that every control resolves its font through them.
    vantrel::forms::installFontSubstitutions();

    vantrel::QSerialPortLine line;
    vantrel::MessageBoxPrompts prompts;
    vantrel::MainWindow window(line, prompts);
    prompts.setParentWidget(&window);
    window.show();
    return QApplication::exec();
}
