// The log as the project's programs write it, for the tests:
//   bulk ID COUNT LENGTH  COUNT lines "writer ID line N xxx..." in vantrel.line, then the end
//   samples               one message of each kind the log treats apart
//   lock-and-die FOLDER   takes the folder's log lock and ends without letting it go

#include "log/categories.h"
#include "log/logsession.h"

#include <QCoreApplication>
#include <QLockFile>

#include <cstdlib>

using namespace vantrel::log;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);

    if (mode == QLatin1String("lock-and-die")) {
        QLockFile lock(arguments.value(2) + QStringLiteral("/vantrel.log.lock"));
        if (!lock.tryLock(0))
            return 1;
        std::_Exit(0); // as a program that crashed: the lock file stays
    }

    const LogSession session(QStringLiteral("logwriter"));
    if (mode == QLatin1String("bulk")) {
        const QString id = arguments.value(2);
        const int count = arguments.value(3).toInt();
        const QString padding(arguments.value(4).toInt(), QLatin1Char('x'));
        for (int i = 0; i < count; ++i)
            qCInfo(lcLine).noquote()
                << QStringLiteral("writer %1 line %2 %3").arg(id).arg(i).arg(padding);
        return 0;
    }
    if (mode == QLatin1String("samples")) {
        qCWarning(lcRecords).noquote() << "a records notice";
        qWarning("a plain Qt warning");
        qCDebug(lcLine).noquote() << "sent FF 00 42 00 42 E0";
        qCInfo(lcLine).noquote() << "reply FF 00 43 00 43 E0 refused";
        qCWarning(lcSettings).noquote()
            << "database/url postgresql://bench:secret@workshop/db cannot be used";
        qCWarning(lcRecords).noquote() << "two lines\nin one message";
        return 0;
    }
    return 2;
}
