#include "forms/forms.h"
#include "link/qserialportline.h"
#include "ui/mainwindow.h"
#include "ui/messageboxprompts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    // Before the first widget, so that every control resolves its font through them.
    vantrel::forms::installFontSubstitutions();

    vantrel::QSerialPortLine line;
    vantrel::MessageBoxPrompts prompts;
    vantrel::MainWindow window(line, prompts);
    prompts.setParentWidget(&window);
    window.show();
    return QApplication::exec();
}
