#pragma once

#include "commandset.h"
#include "requests.h"
#include "sendgate.h"
#include "sendpoint.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace vantrel {

class PortLister;
class Prompts;
class SerialLine;
class StatusPanels;

// The port the user chose, the test made before every send, and the one send point. Holds
// LastCommand, the request every reply is judged against.
//
// Every request goes through one queue, in the order it was made. A request that changes a
// meter waits there until the send gate has recorded it (a disk commit, answered through the
// event loop, so the window keeps painting meanwhile); whatever was made after it waits behind
// it, polls and the link check included. A request with nothing ahead of it and no record to
// wait for is written at once.
class MeterLink : public QObject {
    Q_OBJECT
public:
    // What the sender does once its request is settled at the send point: `written` is true
    // right after the frame went out (the sender's own panel texts), false when the gate
    // refused it (after the user was told) or it was dropped unsent.
    using AfterSend = std::function<void(bool written)>;

    // `gate` records every meter-changing request before it is written: a journal, or a
    // NoJournalGate said so explicitly. It outlives the link.
    MeterLink(SerialLine& line, Prompts& prompts, StatusPanels& status, SendGate& gate,
              QObject* parent = nullptr);
    ~MeterLink() override;
    // Lists the serial ports present, for the "Serial Port Failure" box. Default: the system's.
    void setPortLister(const PortLister* lister) { m_lister = lister; }

    SerialLine& line() const { return m_line; }

    // Click of a "Comm Port" entry: close, reopen on `portNumber`, check the entry, name it in
    // panel 1; the "Serial Port Failure" box when it does not open. What still waits to be sent
    // is dropped first: it never goes to another port.
    void choosePort(int portNumber);
    // 0 when no entry is checked, else 1, 2 or 6.
    int checkedPort() const { return m_checkedPort; }

    // Passes when a port entry is checked and the port is open. Otherwise clears panel 4, shows
    // `panel5Text` in panel 5 and the "Open RS232 Port firstly!" box, and fails.
    bool PortOpenCheck(const QString& panel5Text);

    // Queues the request. When it is its turn (and, for one that changes a meter, once the gate
    // recorded it): sets LastCommand, writes the whole frame in one write, announces it
    // (requestWritten arms the reply time-out), then calls `after`. The caller has passed
    // PortOpenCheck. False only for a request that cannot be framed (nothing is queued).
    bool SendRequest(const Request& request, const RequestNote& note = {}, AfterSend after = {});
    // A request without payload ('A', the polls, 'H').
    bool SendRequest(CommandLetter letter, const RequestNote& note = {}, AfterSend after = {})
    {
        return SendRequest(requests::plain(letter), note, std::move(after));
    }

    // Requests made and not yet written (one may be waiting for its record).
    bool hasWaiting() const { return !m_queue.empty(); }

    // While a reply is coming in nothing may be written: held, requests queue (their records are
    // still made) and the loss of the line is kept; released, what waits is written in order,
    // or the loss is told, through the event loop.
    void holdWrites(bool held);
    bool writesHeld() const { return m_held; }

    // The reply handler's verdict on the request awaited, for the record of an admitted one.
    void settle(ExchangeOutcome outcome, const QByteArray& reply = {});

    // "Link" on the menu bar: the link check 'A'.
    void linkCheck();
    // "Exit": drops what waits, closes the port when one is chosen and unchecks it.
    void closeForExit();

    CommandLetter LastCommand() const { return m_lastCommand; }

signals:
    void requestWritten(vantrel::CommandLetter letter);
    void checkedPortChanged(int portNumber);
    // The line went away and closed itself; said after the user was told, outside any handler.
    void lineLost();

private:
    struct Waiting {
        CommandLetter letter;
        QByteArray frame;
        std::optional<GatedRequest> record; // none: no record needed
        AfterSend after;
    };

    // The head of the queue while the gate records it.
    struct Head {
        bool active = false;
        quint64 turn = 0; // tells its answer from the answer of one dropped before it
        GateTicket ticket = 0;
        std::optional<GateVerdict> verdict;
    };

    // Writes what is due, in order, until a request must wait for its record.
    void pump();
    void write(const Waiting& waiting, std::optional<GateTicket> ticket);
    // The port goes away: what waits is dropped unsent, and a written request whose reply can
    // no longer come is settled as unknown.
    void letGo();
    void onLineLost();

    SerialLine& m_line;
    Prompts& m_prompts;
    StatusPanels& m_status;
    SendGate& m_gate;
    const PortLister* m_lister = nullptr;
    int m_checkedPort = 0;
    CommandLetter m_lastCommand = 0;
    std::deque<Waiting> m_queue;
    Head m_head;
    quint64 m_turns = 0;
    std::optional<GateTicket> m_awaited; // written, its outcome not known yet
    bool m_pumping = false;
    bool m_held = false;
    bool m_lostWhileHeld = false;
};

} // namespace vantrel
