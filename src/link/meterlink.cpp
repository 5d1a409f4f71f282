#include "meterlink.h"

#include "portmap.h"
#include "prompts.h"
#include "serialline.h"
#include "statuspanels.h"
#include "texts.h"

#include <QtDebug>

namespace vantrel {

MeterLink::MeterLink(SerialLine& line, Prompts& prompts, StatusPanels& status, QObject* parent)
    : QObject(parent), m_line(line), m_prompts(prompts), m_status(status)
{
    connect(&m_line, &SerialLine::notified, this, &MeterLink::onLineNotified);
}

void MeterLink::choosePort(int portNumber)
{
    const PortEntry* entry = findPortEntry(portNumber);
    if (entry == nullptr)
        return;
    if (m_line.isOpen())
        m_line.close();
    if (!m_line.open(portNumber)) {
        m_prompts.warn(text::kErrorMessageTitle, text::kSerialPortFailure,
                       QStringLiteral("%1 could not be opened at %2.")
                           .arg(QLatin1String(entry->caption), m_line.devicePath()));
    }
    m_checkedPort = portNumber;
    emit checkedPortChanged(portNumber);
    m_status.set(StatusPanels::Port, QLatin1String(entry->caption));
}

bool MeterLink::PortOpenCheck(const QString& panel5Text)
{
    if (m_checkedPort != 0 && m_line.isOpen())
        return true;
    m_status.set(StatusPanels::Outcome, QString());
    m_status.set(StatusPanels::Activity, panel5Text);
    m_prompts.inform(text::kOpenPortFirstly);
    return false;
}

void MeterLink::SendRequest(CommandLetter letter, QByteArrayView payload)
{
    const QByteArray frame = buildRequestFrame(letter, payload);
    if (frame.isEmpty()) {
        // Only reachable through a programming error: refuse rather than put a bad frame out.
        qWarning("SendRequest: no request '%c' with %lld payload bytes", letter,
                 static_cast<long long>(payload.size()));
        return;
    }
    m_lastCommand = letter;
    m_line.write(frame);
    emit requestWritten(letter);
    m_pollDue = 0;
}

void MeterLink::linkCheck()
{
    if (!PortOpenCheck(text::kOpenPortFirstlyShort))
        return;
    SendRequest('A');
    m_status.set(StatusPanels::Outcome, QString());
    m_status.set(StatusPanels::Activity, text::kLink);
}

void MeterLink::closeForExit()
{
    if (m_checkedPort == 0)
        return;
    if (m_line.isOpen())
        m_line.close();
    m_checkedPort = 0;
    emit checkedPortChanged(0);
}

void MeterLink::onLineNotified(int eventCode)
{
    if (eventCode != SerialEvent::LineLost)
        return;
    // The line closed itself once; tell the user once. The entry stays checked so that choosing
    // it again reopens the same port.
    const PortEntry* entry = findPortEntry(m_checkedPort);
    const QString name = entry != nullptr ? QLatin1String(entry->caption) : QString();
    m_prompts.inform(QStringLiteral("The line of %1 (%2) was lost and the port is closed. "
                                    "Choose %1 from \"Comm Port\" to open it again.")
                         .arg(name, m_line.devicePath()),
                     text::kLineLostTitle);
}

} // namespace vantrel
