/*
 * Prints the serial ports found, settles which device a --port value opens, tells whether two
 * paths lead to one device, and reads the file that lists ports. The functions keep no state
 * between calls and hand problems back as text for the caller to report. A --port value is tried
 * as one of the window's entries, then as some other COM name, then as a device path, and the
 * first of these that applies decides. A ports file is read whole within its size limit before it
 * is split, so a caller gets all of its lines or none.
 */
#include "ports.h"

#include "clitexts.h"
#include "feedback/echo.h"
#include "output.h"
#include "settings/portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace vantrel::cli {

QByteArray portsOutput(const QList<SerialPortDescription>& ports, OutputFormat format)
{
    // Paired by index with `fields` below, so a new column needs its place in both lists.
    static const QStringList kColumns{QStringLiteral("device"), QStringLiteral("by_id"),
                                      QStringLiteral("description"), QStringLiteral("manufacturer"),
                                      QStringLiteral("serial_number")};
    QByteArray out;
    if (format == OutputFormat::Csv) {
        // `out` is still empty for the first column, which therefore gets no comma. The header is
        // written even when there are no ports.
        for (const QString& c : kColumns)
            out += (out.isEmpty() ? QByteArray() : QByteArray(",")) + csvField(c);
        out += "\r\n";
    }
    for (const SerialPortDescription& p : ports) {
        const QStringList fields{p.devicePath, p.byIdPath, p.description, p.manufacturer,
                                 p.serialNumber};
        switch (format) {
        case OutputFormat::Json:
            out += '{';
            for (qsizetype i = 0; i < fields.size(); ++i)
                out += (i > 0 ? "," : "") + jsonString(kColumns[i]) + ':' + jsonString(fields[i]);
            out += "}\n";
            break;
        case OutputFormat::Csv:
            for (qsizetype i = 0; i < fields.size(); ++i)
                out += (i > 0 ? "," : "") + csvField(kColumns[i], fields[i]);
            out += "\r\n";
            break;
        case OutputFormat::Text:
            for (qsizetype i = 0; i < fields.size(); ++i)
                out += (i > 0 ? "\t" : "") + tsvField(fields[i]);
            out += '\n';
            break;
        }
    }
    return out;
}

QString comEntry(const QString& given)
{
    for (const PortEntry& entry : kPortEntries) {
        if (given.compare(QLatin1String(entry.caption), Qt::CaseInsensitive) == 0)
            return QLatin1String(entry.caption);
    }
    return {};
}

QString comNameRefusal(const QString& given)
{
    static const QRegularExpression comName(QStringLiteral("^COM[0-9]+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Real entries such as COM1 match the pattern too, so they are ruled out first. "COM" or
    // "COM1x" does not match and is left to the path checks.
    if (!comEntry(given).isEmpty() || !comName.match(given).hasMatch())
        return {};
    return QString::fromUtf8(text::kUnknownComName).arg(echo(given));
}

ResolvedPort resolvePort(const QString& given)
{
    for (const PortEntry& entry : kPortEntries) {
        if (given.compare(QLatin1String(entry.caption), Qt::CaseInsensitive) == 0) {
            const PortDevice device = resolvePortDevice(entry.number);
            const QString caption = QLatin1String(entry.caption);
            if (!device.usable())
                return {{}, caption, explainRefusedPort(caption, device)};
            return {device.path, caption, {}};
        }
    }
    // Has to come before the path checks, so that "COM7" is answered as an unknown COM name and
    // not as a bad path.
    if (const QString refusal = comNameRefusal(given); !refusal.isEmpty())
        return {{}, {}, refusal};
    if (const QString problem = devicePathProblem(given); !problem.isEmpty())
        return {{}, {}, QString::fromUtf8(text::kBadPort).arg(echo(given), problem)};
    return {given, {}, {}};
}

bool DeviceIdentity::sameAs(const DeviceIdentity& other) const
{
    // Both numbers must be present: two empty optionals compare equal, which would make any two
    // paths without a device node the same device.
    return path == other.path ||
           (deviceNumber && other.deviceNumber && *deviceNumber == *other.deviceNumber);
}

DeviceIdentity identifyDevice(const QString& device)
{
    DeviceIdentity id;
    const QFileInfo info(device);
    // canonicalFilePath() is empty for a path that does not exist, and two missing devices would
    // then look alike; the cleaned path keeps them apart.
    id.path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(device);
#ifdef Q_OS_UNIX
    struct stat st {};
    // st_rdev means something only for a device node, hence the type test. It lets two separate
    // nodes for one device be recognised although their canonical paths differ. stat() follows
    // symbolic links.
    if (::stat(QFile::encodeName(device).constData(), &st) == 0 &&
        (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
        id.deviceNumber = static_cast<quint64>(st.st_rdev);
#endif
    return id;
}

std::optional<QList<PortsFileLine>> readPortsFile(const QString& path, QString& error)
{
    QFile file;
    bool opened = false;
    if (path == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes;
    for (;;) {
        // Asks for one byte more than the limit leaves, so a file of 1,048,577 bytes is seen to be
        // too long and endless input stops there. The loop is needed because a pipe may give less
        // than was asked.
        const QByteArray chunk = file.read(kLongestPortsFile + 1 - bytes.size());
        if (chunk.isEmpty())
            break;
        bytes += chunk;
        if (bytes.size() > kLongestPortsFile) {
            error = QString::fromUtf8(text::kPortsFileTooLong).arg(kLongestPortsFile);
            return std::nullopt;
        }
    }
    // read() gives an empty chunk both at the end and on failure; only the error state tells them
    // apart.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }

    QList<PortsFileLine> lines;
    int number = 0;
    for (QByteArrayView rest = bytes; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        // Counted in bytes, after the line end is removed and before decoding.
        if (line.size() > kLongestPortsLine) {
            error = QString::fromUtf8(text::kPortsLineTooLong).arg(number).arg(kLongestPortsLine);
            return std::nullopt;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() converts only when its result becomes a QString, so the type must be spelled
        // out: with `auto`, hasError() would be asked before anything was decoded.
        QString decoded = utf8.decode(line);
        if (utf8.hasError()) {
            error = QString::fromUtf8(text::kPortsLineNotText).arg(number);
            return std::nullopt;
        }
        lines.append({number, std::move(decoded)});
    }
    return lines;
}

} // namespace vantrel::cli
