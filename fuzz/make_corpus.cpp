// Writes the reply fuzzer's seed corpus: one well-formed reply to every request of the command
// table, in the fuzzer's input format, into the folder given (fuzz/corpus/reply in the tree). Each
// reply comes as the line usually hands it over: the first byte raises the notification and the
// rest arrives during the pause.

#include "replyinput.h"
#include "samplereplies.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

using namespace vantrel;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "make_corpus: cannot create %s\n", argv[1]);
        return 1;
    }

    fuzz::SplitPlan plan;
    plan.pieces = 2;
    plan.duringPause = 1;
    plan.cut = fuzz::Cut::FirstByte;

    for (const CommandSpec& tableRow : kCommandTable) {
        QByteArray input;
        input.append(static_cast<char>(fuzz::commandByte(tableRow.letter)));
        input.append(static_cast<char>(fuzz::encodeSplit(plan)));
        input.append(samples::sampleReply(tableRow.letter));

        // reply-B-poll-basic-parameters, reply-g-pulse-constant, ...
        QString purpose = QString::fromLatin1(tableRow.purpose).simplified();
        purpose.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        const QString name =
            QStringLiteral("reply-%1-%2")
                .arg(QString(QLatin1Char(static_cast<char>(tableRow.letter))), purpose);
        QFile file(out.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(input) != input.size()) {
            std::fprintf(stderr, "make_corpus: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        std::printf("%s  %lld bytes\n", qPrintable(name), static_cast<long long>(input.size()));
    }
    return 0;
}
