/*
 * Builds a Request for each meter command: the payload bytes, the words for its record and, where
 * a number is sent, that number in hex. The order of the append calls is the order of the fields
 * in the frame, so it must not change. regionValue() and reset() hold the layouts that several
 * commands share. No argument is checked against a range here: an unexpected phase, region,
 * channel or mode still goes out as its low byte, and the words then give its plain number.
 */
#include "requests.h"

namespace vantrel::requests {

namespace {

char low(int value)
{
    // The step through uint8_t keeps the value modulo 256, so 0x0102 gives 0x02 and -1 gives 0xFF.
    return static_cast<char>(static_cast<std::uint8_t>(value));
}

QString phaseWords(std::int16_t phase)
{
    if (phase >= 1 && phase <= 3)
        return QStringLiteral("phase %1").arg(QChar(u'A' + (phase - 1)));
    return QStringLiteral("phase %1").arg(phase);
}

QString loadRegionWords(std::int16_t region)
{
    return QStringLiteral("region %1").arg(region);
}

QString hexOf(const MeterFloat& value)
{
    // Reads the bytes in the order appendValue() sends them, so the record matches the frame: 00
    // 00 80 3F is shown as "00 00 80 3F".
    return QByteArray(reinterpret_cast<const char*>(value.data()), 4).toHex(' ').toUpper();
}

void appendValue(QByteArray& payload, const MeterFloat& value)
{
    for (const std::uint8_t b : value)
        payload.append(static_cast<char>(b));
}

Request regionValue(CommandLetter letter, std::int16_t phase, std::int16_t region,
                    const MeterFloat& value)
{
    Request r{letter, {}, {}, hexOf(value)};
    r.payload.append(low(phase));
    r.payload.append(low(region));
    appendValue(r.payload, value);
    r.parameters = phaseWords(phase) + QStringLiteral(", ") + loadRegionWords(region);
    return r;
}

Request reset(int kind, int phase, int region, QString words)
{
    Request r{'f', {}, std::move(words), {}};
    r.payload.append(low(kind));
    r.payload.append(low(phase));
    r.payload.append(low(region));
    // The fourth byte is zero in each of the four resets; only the first three differ.
    r.payload.append('\0');
    return r;
}

} // namespace

Request plain(CommandLetter letter)
{
    return {letter, {}, {}, {}};
}

Request standardValue(std::int16_t phase, std::int16_t region, std::int16_t channel,
                      const MeterFloat& value)
{
    Request r{'b', {}, {}, hexOf(value)};
    r.payload.append(low(phase));
    r.payload.append(low(region));
    r.payload.append(low(channel));
    appendValue(r.payload, value);
    // Only this command words its region as a percentage: region 1 reads "region 10%" here, but
    // "region 1" in the requests that use loadRegionWords() alone.
    const QString regionWords = region == 2   ? QStringLiteral("region 100%")
                                : region == 1 ? QStringLiteral("region 10%")
                                              : loadRegionWords(region);
    const QString channelWords = channel == 1   ? QStringLiteral("channel voltage")
                                 : channel == 0 ? QStringLiteral("channel current")
                                                : QStringLiteral("channel %1").arg(channel);
    r.parameters = QStringLiteral("%1, %2, %3").arg(phaseWords(phase), regionWords, channelWords);
    return r;
}

Request errorRate(std::int16_t phase, std::int16_t region, const MeterFloat& value)
{
    return regionValue('d', phase, region, value);
}

Request phaseError(std::int16_t phase, std::int16_t region, const MeterFloat& value)
{
    return regionValue('c', phase, region, value);
}

Request enterCalibration(std::int16_t phase, std::int16_t mode)
{
    Request r{'e', {}, {}, {}};
    r.payload.append(low(phase));
    r.payload.append(low(mode));
    const QString modeWords = mode == 1   ? QStringLiteral("apparent power")
                              : mode == 0 ? QStringLiteral("phase lag")
                                          : QStringLiteral("mode %1").arg(mode);
    r.parameters = QStringLiteral("enter calibration, %1, %2").arg(phaseWords(phase), modeWords);
    return r;
}

Request leaveCalibration()
{
    // Same length as the payload of enterCalibration(); the phase byte 0 tells them apart, since
    // real phases count from 1.
    return {'e', QByteArray(2, '\0'), QStringLiteral("leave calibration"), {}};
}

Request resetAll()
{
    return reset(0x55, 0, 0, QStringLiteral("reset all calibration"));
}

Request resetCurrentVoltage()
{
    return reset(0xA1, 0, 0, QStringLiteral("reset current / voltage calibration"));
}

Request resetApparentPower(std::int16_t phase, std::int16_t region)
{
    // The mark goes into the payload only: phase 2 and region 7 are sent as 0xA2 and 0xA7, while
    // the words are made from the unmarked numbers and say "phase B, region 7".
    return reset(0xA2, phase | 0xA0, region | 0xA0,
                 QStringLiteral("reset apparent power calibration, %1, %2")
                     .arg(phaseWords(phase), loadRegionWords(region)));
}

Request resetPhaseLag(std::int16_t phase, std::int16_t region)
{
    return reset(0xA3, phase | 0xA0, region | 0xA0,
                 QStringLiteral("reset phase lag calibration, %1, %2")
                     .arg(phaseWords(phase), loadRegionWords(region)));
}

Request pulseConstant(std::uint16_t constant)
{
    Request r{'g', {}, QStringLiteral("pulse constant %1").arg(constant), {}};
    r.payload.append(low(constant & 0xFF));
    r.payload.append(low(constant / 256));
    // Must follow both appends, as it shows the finished payload: 3200 is 0x0C80, sent low byte
    // first, and is recorded as "80 0C".
    r.encodedValue = QString::fromLatin1(r.payload.toHex(' ').toUpper());
    return r;
}

Request workingMode(std::int16_t mode)
{
    Request r{'h', {}, {}, {}};
    r.payload.append(low(mode));
    r.payload.append('\0');
    r.parameters = mode == 1   ? QStringLiteral("normal measurement mode")
                   : mode == 0 ? QStringLiteral("calibration mode")
                               : QStringLiteral("working mode %1").arg(mode);
    return r;
}

} // namespace vantrel::requests
