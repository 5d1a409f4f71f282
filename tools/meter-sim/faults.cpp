/*
 * Turns a meter reply into timed bytes on a serial line, with faults chosen by a seeded generator.
 * plan() takes its random draws first, then decides the faults one by one, changes the bytes and
 * works out when each byte is due. Once a transmission has gone out, countSent() adds its faults
 * to the totals that line() prints. A reply dropped altogether is counted in plan() instead, since
 * there is nothing to send.
 */
#include "faults.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace vantrel::sim {

std::optional<FaultSetting> parseFaultSetting(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    bool ok = false;
    if (trimmed.startsWith(u"count:")) {
        const int count = trimmed.sliced(6).toInt(&ok);
        if (!ok || count < 0)
            return std::nullopt;
        return FaultSetting{0.0, count};
    }
    const double rate = trimmed.toDouble(&ok);
    // The negated range test also turns away NaN, for which both comparisons are false.
    if (!ok || !(rate >= 0.0 && rate <= 1.0))
        return std::nullopt;
    return FaultSetting{rate, 0};
}

std::int64_t lineTimeUs(std::int64_t bytes)
{
    // Multiplies before dividing, so the rounding down happens once for the whole run: 1 byte
    // gives 520 us, 2 bytes give 1041.
    return bytes * kBitsPerByte * 1'000'000 / kBitsPerSecond;
}

QString Transmission::faultText() const
{
    QStringList parts;
    for (int f = 0; f < FaultKindCount; ++f) {
        if (!faults[f])
            continue;
        parts << (f == Split ? QStringLiteral("split=%1").arg(pieces)
                             : QString::fromLatin1(kFaultNames[f]));
    }
    return parts.join(' ');
}

QString FaultCounts::line() const
{
    QStringList parts{QStringLiteral("faults")};
    for (int f = 0; f < FaultKindCount; ++f)
        parts << QStringLiteral("%1=%2").arg(QLatin1String(kFaultNames[f])).arg(injected[f]);
    parts << QStringLiteral("hangup=%1").arg(hangups);
    parts << QStringLiteral("replies=%1").arg(replies);
    parts << QStringLiteral("requests=%1").arg(requests);
    return parts.join(' ');
}

FaultInjector::FaultInjector(const std::array<FaultSetting, FaultKindCount>& settings,
                             std::uint64_t seed)
    : m_settings(settings), m_random(seed)
{
}

double FaultInjector::uniform()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them into [0, 1).
    return static_cast<double>(m_random() >> 11) * 0x1p-53;
}

std::uint64_t FaultInjector::draw(std::uint64_t bound)
{
    // The bound must not be zero, as it is the divisor.
    return m_random() % bound;
}

bool FaultInjector::fires(Fault f, double u)
{
    // A pending count fires whatever u is and is used up by one; when it reaches zero the rate
    // decides again. Call this only when the fault can really be applied, or a count is spent for
    // nothing.
    FaultSetting& setting = m_settings[f];
    if (setting.count > 0) {
        --setting.count;
        return true;
    }
    return u < setting.rate;
}

Transmission FaultInjector::plan(const QByteArray& reply)
{
    std::array<double, FaultKindCount> u{};
    for (double& v : u)
        v = uniform();
    // Drawn for every reply too, used only when the fault fires.
    const auto checksumMask = static_cast<char>(1 + draw(255));
    const auto stray = static_cast<char>(draw(256));
    // Two to four pieces, so at most three cuts and three pauses: the size of the two arrays
    // below.
    const auto pieces = static_cast<int>(2 + draw(3));
    std::array<std::uint64_t, 3> cutDraws{};
    std::array<double, 3> gapDraws{};
    for (int i = 0; i < 3; ++i) {
        cutDraws[i] = m_random();
        gapDraws[i] = uniform();
    }

    Transmission t;
    t.bytes = reply;
    if (fires(NoReply, u[NoReply])) {
        t.faults[NoReply] = true;
        // Returns before the other faults are asked, so their counts are kept for a later reply.
        ++m_counts.injected[NoReply];
        return t;
    }
    if (reply.size() >= 2 && fires(BadChecksum, u[BadChecksum])) {
        t.faults[BadChecksum] = true;
        // The checksum is the byte before the last. The mask is 1 to 255, never 0, so the XOR is
        // sure to change it.
        t.bytes[t.bytes.size() - 2] = static_cast<char>(t.bytes[t.bytes.size() - 2] ^ checksumMask);
    }
    if (fires(StrayByte, u[StrayByte])) {
        t.faults[StrayByte] = true;
        t.bytes.append(stray);
    }
    if (fires(Late, u[Late])) {
        t.faults[Late] = true;
        t.delayUs = kLateDelayUs;
    }

    // Cut points between pieces, and the pause before each piece after the first.
    std::vector<qsizetype> cuts;
    std::vector<std::int64_t> gaps;
    if (t.bytes.size() >= 2 && fires(Split, u[Split])) {
        t.faults[Split] = true;
        const auto size = t.bytes.size();
        t.pieces = std::min<int>(pieces, static_cast<int>(size));
        // A partial shuffle picks distinct cuts. For 5 bytes in 3 pieces the positions are 1 to 4:
        // the first pass moves one of the four to the front, the second one of the remaining
        // three.
        std::vector<qsizetype> positions(static_cast<std::size_t>(size - 1));
        std::iota(positions.begin(), positions.end(), 1);
        for (int i = 0; i < t.pieces - 1; ++i) {
            const auto left = positions.size() - static_cast<std::size_t>(i);
            std::swap(positions[static_cast<std::size_t>(i)],
                      positions[static_cast<std::size_t>(i) + cutDraws[i] % left]);
        }
        cuts.assign(positions.begin(), positions.begin() + (t.pieces - 1));
        std::sort(cuts.begin(), cuts.end());
        // The pauses share what the window leaves beside the bytes' own line time.
        const std::int64_t budget = std::max<std::int64_t>(0, kSplitWindowUs - lineTimeUs(size));
        // For 20 bytes in 3 pieces, 89584 us are left for two pauses, so each lasts from half of
        // 44792 us up to nearly all of it.
        for (int i = 0; i < t.pieces - 1; ++i)
            gaps.push_back(static_cast<std::int64_t>(static_cast<double>(budget) / (t.pieces - 1) *
                                                     (0.5 + 0.5 * gapDraws[i])));
    }

    t.dueUs.reserve(static_cast<std::size_t>(t.bytes.size()));
    std::int64_t paused = 0;
    std::size_t nextCut = 0;
    for (qsizetype i = 0; i < t.bytes.size(); ++i) {
        // A cut is the index of a piece's first byte. Its pause delays that byte and the ones
        // after it, so the due times never run backwards.
        if (nextCut < cuts.size() && i == cuts[nextCut])
            paused += gaps[nextCut++];
        t.dueUs.push_back(lineTimeUs(i + 1) + paused);
    }
    return t;
}

void FaultInjector::countSent(const Transmission& t)
{
    ++m_counts.replies;
    for (int f = 0; f < FaultKindCount; ++f)
        if (t.faults[f])
            ++m_counts.injected[f];
}

} // namespace vantrel::sim
