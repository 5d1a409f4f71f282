#include "app/appicon.h"
#include "app/commandline.h"
#include "forms/forms.h"
#include "link/qserialportline.h"
#include "log/categories.h"
#include "log/logsession.h"
#include "records/boardidentity.h"
#include "records/journalgate.h"
#include "records/records.h"
#include "ui/mainwindow.h"
#include "ui/messageboxprompts.h"
#include "ui/toolsmenu.h"
#include "ui/windowplaces.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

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
    // Messages go to stderr and to the log from here on.
    vantrel::log::LogSession log(QStringLiteral("vantrel"));
    // Without a display QApplication would abort; say what is missing instead.
    if (const QString missing = vantrel::app::displayProblem(startup); !missing.isEmpty()) {
        qCCritical(vantrel::log::lcDisplay).noquote() << missing;
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // Matches the installed desktop entry, so that a Wayland compositor shows its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
    QApplication::setWindowIcon(vantrel::app::appIcon());
    // Before the first widget, so that every control resolves its font through them.
    vantrel::forms::installFontSubstitutions();

    // The records work on a thread of their own from the start: an unreachable disk or server
    // never holds the window back. What cannot be used is said once on stderr; the first thing
    // that needs the records then gets a box.
    namespace records = vantrel::records;
    records::Records journal(records::configuredRecords(QStringLiteral("vantrel")));
    journal.setBoardIdentity(records::storedBoardIdentity());
    QObject::connect(&journal, &records::Records::notice, &app, [](const QString& text) {
        qCWarning(vantrel::log::lcRecords).noquote() << text;
    });
    records::JournalGate gate(journal);
    journal.start();
    // The journal's chains are checked once in the background; the journal window shows it.
    journal.verify(nullptr, {});

    int code = 0;
    {
        vantrel::QSerialPortLine line;
        vantrel::MessageBoxPrompts prompts;
        vantrel::MainWindow window(line, prompts, gate, &journal);
        prompts.setParentWidget(&window);
        window.show();
        // The tool windows come back where they were, and those open at the end open again.
        QString placesProblem;
        const QString placesFile = vantrel::ui::WindowPlaces::defaultFilePath(&placesProblem);
        if (placesFile.isEmpty()) {
            qCWarning(vantrel::log::lcSettings).noquote() << placesProblem;
        } else {
            window.tools().setWindowPlaces(std::make_unique<vantrel::ui::WindowPlaces>(placesFile));
            window.tools().reopenWindows();
        }
        code = QApplication::exec();
    }
    gate.settleAll();
    // The last commit may take at most a second; a disk that hangs longer is left to the exit.
    if (!journal.shutdown()) {
        log.flush(vantrel::log::kExitWait);
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
