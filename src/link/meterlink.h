#pragma once

#include "commandset.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <cstdint>

namespace vantrel {

class Prompts;
class SerialLine;
class StatusPanels;

// The port the user chose, the test made before every send, and the one send operation. Holds
// the two window-level values every request touches: LastCommand and PollDue.
class MeterLink : public QObject {
    Q_OBJECT
public:
    MeterLink(SerialLine& line, Prompts& prompts, StatusPanels& status, QObject* parent = nullptr);

    SerialLine& line() const { return m_line; }
    StatusPanels& status() const { return m_status; }
    Prompts& prompts() const { return m_prompts; }

    // Click of a "Comm Port" entry: close, reopen on `portNumber`, check the entry, name it in
    // panel 1; the "Serial Port Failure" box when it does not open.
    void choosePort(int portNumber);
    // 0 when no entry is checked, else 1, 2 or 6.
    int checkedPort() const { return m_checkedPort; }

    // Passes when a port entry is checked and the port is open. Otherwise clears panel 4, shows
    // `panel5Text` in panel 5 and the "Open RS232 Port firstly!" box, and fails.
    bool PortOpenCheck(const QString& panel5Text);

    // Sets LastCommand, writes the whole frame in one write, arms the reply time-out (through
    // requestWritten) and clears PollDue. The caller has passed PortOpenCheck.
    void SendRequest(CommandLetter letter, QByteArrayView payload = {});

    // "Link" on the menu bar: the link check 'A'.
    void linkCheck();
    // "Exit": closes the port when one is chosen and unchecks it.
    void closeForExit();

    CommandLetter LastCommand() const { return m_lastCommand; }
    std::int16_t PollDue() const { return m_pollDue; }
    void setPollDue(std::int16_t value) { m_pollDue = value; }

signals:
    void requestWritten(vantrel::CommandLetter letter);
    void checkedPortChanged(int portNumber);

private:
    void onLineNotified(int eventCode);

    SerialLine& m_line;
    Prompts& m_prompts;
    StatusPanels& m_status;
    int m_checkedPort = 0;
    CommandLetter m_lastCommand = 0;
    std::int16_t m_pollDue = 0;
};

} // namespace vantrel
