#pragma once

// The simulated meter as a child process on a pseudo-terminal, with its frame log readable.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace vantrel::test {

class SimulatedMeter {
public:
    // Starts the simulator with `options` and waits for its device path.
    explicit SimulatedMeter(const QStringList& options = {})
    {
        m_logPath = m_dir.filePath(QStringLiteral("meter.log"));
        m_linkPath = m_dir.filePath(QStringLiteral("meter"));
        m_process.setProgram(QStringLiteral(VANTREL_METER_SIM));
        m_process.setArguments(QStringList{QStringLiteral("--log"), m_logPath,
                                           QStringLiteral("--link"), m_linkPath,
                                           QStringLiteral("--steady")} +
                               options);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        m_devicePath = QString::fromLocal8Bit(m_process.readLine().trimmed());
    }
    ~SimulatedMeter()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    SimulatedMeter(const SimulatedMeter&) = delete;
    SimulatedMeter& operator=(const SimulatedMeter&) = delete;

    bool isReady() const { return !m_devicePath.isEmpty(); }
    // A path that always names the meter's current device, also after it makes a new one.
    QString linkPath() const { return m_linkPath; }

    // Every frame the meter received ("rx") or sent ("tx"), in order, as hex with spaces.
    QStringList frames(const QString& direction) const
    {
        QFile log(m_logPath);
        QStringList found;
        if (!log.open(QIODevice::ReadOnly))
            return found;
        const QString prefix = direction + QLatin1Char(' ');
        while (!log.atEnd()) {
            const QString line = QString::fromUtf8(log.readLine()).trimmed();
            if (!line.startsWith(prefix))
                continue;
            QString frame = line.mid(prefix.size());
            frame = frame.left(frame.indexOf(QLatin1String(" [")) < 0
                                   ? frame.size()
                                   : frame.indexOf(QLatin1String(" [")));
            if (frame.startsWith(QLatin1String("FF")))
                found.append(frame);
        }
        return found;
    }
    // The last reply sent, as bytes.
    QByteArray lastReply() const
    {
        const QStringList tx = frames(QStringLiteral("tx"));
        return tx.isEmpty() ? QByteArray()
                            : QByteArray::fromHex(tx.last().toLatin1().replace(' ', ""));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_logPath;
    QString m_linkPath;
    QString m_devicePath;
};

} // namespace vantrel::test
