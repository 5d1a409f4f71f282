#pragma once

#include "commandset.h"
#include "requests.h"
#include "sendgate.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

class PortLister;
class Prompts;
class SerialLine;
class StatusPanels;

// Who asks for a meter-changing request, and what the user typed for it: the part of the record
// that only the sender knows.
struct RequestNote {
    QString source;    // "Calibration Setup", "Clear Energy Cumulation", "vantrel-cli"
    QString typedText; // empty when nothing was typed
};

// The port the user chose, the test made before every send, and the one send point. Holds
// LastCommand, the request every reply is judged against.
class MeterLink : public QObject {
    Q_OBJECT
public:
    MeterLink(SerialLine& line, Prompts& prompts, StatusPanels& status, QObject* parent = nullptr);
    // Lists the serial ports present, for the "Serial Port Failure" box. Default: the system's.
    void setPortLister(const PortLister* lister) { m_lister = lister; }

    SerialLine& line() const { return m_line; }

    // The record every meter-changing request passes before it is written; none: nothing is
    // recorded and every request passes.
    void setSendGate(SendGate* gate) { m_gate = gate; }

    // Click of a "Comm Port" entry: close, reopen on `portNumber`, check the entry, name it in
    // panel 1; the "Serial Port Failure" box when it does not open.
    void choosePort(int portNumber);
    // 0 when no entry is checked, else 1, 2 or 6.
    int checkedPort() const { return m_checkedPort; }

    // Passes when a port entry is checked and the port is open. Otherwise clears panel 4, shows
    // `panel5Text` in panel 5 and the "Open RS232 Port firstly!" box, and fails.
    bool PortOpenCheck(const QString& panel5Text);

    // A meter-changing request that the gate has recorded; only MeterLink makes one.
    class Admitted {
    public:
        const QByteArray& frame() const { return m_frame; }

    private:
        friend class MeterLink;
        Admitted(CommandLetter letter, QByteArray frame) : m_letter(letter), m_frame(frame) {}
        CommandLetter m_letter;
        QByteArray m_frame;
    };

    // Records a meter-changing request through the gate without sending it, for a sender with a
    // step between the record and the write. Refused: the user was told why in a box and
    // nothing else changed.
    std::optional<Admitted> admit(const Request& request, const RequestNote& note);

    // Sets LastCommand, writes the whole frame in one write and announces it (requestWritten
    // arms the reply time-out). The caller has passed PortOpenCheck. A request that changes the
    // meter is admitted first; false when it was refused and nothing was sent.
    bool SendRequest(const Request& request, const RequestNote& note = {});
    void SendRequest(const Admitted& admitted);
    // A request without payload ('A', the polls, 'H').
    bool SendRequest(CommandLetter letter, const RequestNote& note = {})
    {
        return SendRequest(requests::plain(letter), note);
    }

    // The reply handler's verdict on the request awaited, for the record of an admitted one.
    void settle(ExchangeOutcome outcome, const QByteArray& reply = {});

    // "Link" on the menu bar: the link check 'A'.
    void linkCheck();
    // "Exit": closes the port when one is chosen and unchecks it.
    void closeForExit();

    CommandLetter LastCommand() const { return m_lastCommand; }

signals:
    void requestWritten(vantrel::CommandLetter letter);
    void checkedPortChanged(int portNumber);

private:
    void write(CommandLetter letter, const QByteArray& frame, bool admitted);
    void onLineLost();

    SerialLine& m_line;
    Prompts& m_prompts;
    StatusPanels& m_status;
    SendGate* m_gate = nullptr;
    const PortLister* m_lister = nullptr;
    int m_checkedPort = 0;
    CommandLetter m_lastCommand = 0;
    bool m_awaitingAdmitted = false; // an admitted request's outcome is not known yet
};

} // namespace vantrel
