#pragma once

#include "metermodel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace vantrel::sim {

// Byte 3 of a short reply: whether the meter took the calibration or setting request.
inline constexpr std::uint8_t kAccepted = 0x00;
inline constexpr std::uint8_t kRefused = 0x01;

// The reply checksum: XOR of every byte from the start byte up to the byte before it, from 0x00.
std::uint8_t replyChecksum(QByteArrayView head);

// FF 00 command byte3 payload checksum E0.
QByteArray buildReplyFrame(std::uint8_t command, QByteArrayView payload, std::uint8_t byte3 = 0);

// The length of the reply to a request letter: 104 basic parameters, 132 harmonics, 30
// distortion, 42 energy, 54 harmonic power, 6 for every other command.
int replyLength(std::uint8_t letter);

// Appends the meter's 4-byte number. Values beyond what the meter's own encoding handles (the
// energy registers of a long demonstration) take the binary32 pattern, rounded toward zero.
void appendMeterFloat(QByteArray& out, double value);

struct Answer {
    QByteArray frame; // the reply, ready for the line
    QString note;     // what a calibration or setting request did, empty for polls
    bool changedState = false;
};

// The reply to one whole request frame (as FrameParser yields it), with its effect on the meter.
Answer answer(MeterModel& model, QByteArrayView request);

// The reply frame alone.
QByteArray replyFor(MeterModel& model, QByteArrayView request);

} // namespace vantrel::sim
