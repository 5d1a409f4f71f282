// The traffic ring full: 2,000 rows (1,000 polls and their replies, in the lengths of the pages'
// replies) taken through the real serial line on a pseudo-terminal and the line tap; prints the
// heap the ring holds (malloc's in-use bytes before and after, the port's own read buffer
// included) and the process's RSS.
//
// Usage: vantrel-bench-ring
#include "acquisition/replytable.h"
#include "drivesupport.h"
#include "link/linetap.h"
#include "link/qserialportline.h"
#include "link/requests.h"
#include "pty.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <malloc.h>

using namespace vantrel;

namespace {

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    test::PtyPair pty;
    QSerialPortLine line;
    if (!pty.isValid() || !line.openDevice(pty.slavePath())) {
        out << "vantrel-bench-ring: no pseudo-terminal to read from\n";
        return 1;
    }
    const char polls[] = {'B', 'C', 'D', 'E', 'F', 'G', 'I'};
    const std::size_t before = heapInUse();
    const std::int64_t rssBefore = bench::procStatusKb("VmRSS");
    {
        LineTap tap(line);
        QEventLoop loop;
        QObject::connect(&tap, &SerialLine::notified, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        qsizetype replyBytes = 0;
        for (std::size_t i = 0; i < LineTap::kCapacity / 2; ++i) {
            const char letter = polls[i % std::size(polls)];
            const QByteArray frame = buildRequestFrame(letter);
            tap.write(frame);
            pty.read(static_cast<int>(frame.size()));
            QByteArray reply(replyLayoutLength(letter), '\x5a');
            reply[0] = '\xff';
            pty.write(reply);
            replyBytes += reply.size();
            deadline.start(2000);
            if (loop.exec() != 0) {
                out << "vantrel-bench-ring: no reply notified at poll " << i << "\n";
                return 1;
            }
            // What came, as the reply handler takes it after its pause.
            tap.readAll();
        }
        const std::size_t after = heapInUse();
        out << "ring: " << tap.rows().size() << " rows, " << replyBytes
            << " bytes of replies; heap held " << (after - before) / 1024 << " KiB ("
            << (after - before) / tap.rows().size() << " bytes a row); RSS "
            << bench::procStatusKb("VmRSS") - rssBefore << " kB more\n";
    }
    return 0;
}
