#pragma once

// Runs the log writer program (logwriter.cpp) and waits for its end.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

namespace vantrel::log::test {

constexpr int kWriterWaitMs = 60000;

// Started, not yet waited for: several run at once.
inline std::unique_ptr<QProcess> startWriter(const QStringList& arguments,
                                             const QProcessEnvironment& environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(VANTREL_LOGWRITER), arguments);
    return process;
}

// The environment of a writer whose log is in `stateHome`/vantrel.
inline QProcessEnvironment writerEnvironment(const QString& stateHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    return environment;
}

} // namespace vantrel::log::test
