#include "trendseries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace vantrel::ui {

namespace {

constexpr std::array<double, 10> kPowersOfTen{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
// A mantissa takes the value's upper 28 bits, its count of decimals the lower 4.
constexpr double kMaxMantissa = (1 << 27) - 1;
constexpr std::int32_t kNegativeZero = 15;

// `v` as a mantissa and a count of decimals that give back exactly `v`, with the fewest decimals.
std::optional<std::int32_t> packValue(double v)
{
    if (v == 0)
        return std::signbit(v) ? kNegativeZero : 0;
    for (std::size_t decimals = 0; decimals < kPowersOfTen.size(); ++decimals) {
        const double mantissa = std::nearbyint(v * kPowersOfTen[decimals]);
        if (!(std::fabs(mantissa) <= kMaxMantissa))
            return std::nullopt;
        if (mantissa / kPowersOfTen[decimals] == v)
            return static_cast<std::int32_t>(mantissa) * 16 + static_cast<std::int32_t>(decimals);
    }
    return std::nullopt;
}

double unpackValue(std::int32_t packed)
{
    const auto decimals = static_cast<std::uint32_t>(packed) & 15u;
    if (decimals == kNegativeZero)
        return -0.0;
    return static_cast<double>(packed >> 4) / kPowersOfTen[decimals];
}

} // namespace

template <typename T> void TrendSeries::Slots<T>::append(const T& item, std::size_t capacity)
{
    if (m_count == m_room) {
        const std::size_t room = std::min(kBlock, capacity - m_count);
        m_blocks.push_back(std::make_unique_for_overwrite<T[]>(room));
        m_room += room;
    }
    (*this)[m_count++] = item;
}

TrendSeries::TrendSeries(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

TrendSeries::TrendSeries(std::initializer_list<TrendPoint> points) : TrendSeries()
{
    for (const TrendPoint& p : points)
        push_back(p);
}

std::size_t TrendSeries::slot(std::size_t i) const
{
    // Filling, the oldest point is in slot 0; full, the slots wrap round from the head.
    const std::size_t j = m_head + i;
    return j >= m_size ? j - m_size : j;
}

TrendPoint TrendSeries::operator[](std::size_t i) const
{
    if (m_wide)
        return m_points[slot(i)];
    const Packed& p = m_packed[slot(i)];
    return {m_baseMs + static_cast<qint64>(p.offsetMs), unpackValue(p.value)};
}

bool TrendSeries::fitsTime(qint64 timeMs)
{
    constexpr qint64 kMaxOffset = std::numeric_limits<std::uint32_t>::max();
    if (m_size == 0)
        m_baseMs = timeMs;
    if (timeMs - m_baseMs <= kMaxOffset)
        return true;
    // The oldest points have gone: move the base up to the oldest that stays (when full, the
    // oldest is about to make room for this one).
    const bool full = m_size == m_capacity;
    const qint64 oldest = !full ? front().timeMs : m_size > 1 ? (*this)[1].timeMs : timeMs;
    if (timeMs - oldest > kMaxOffset)
        return false;
    const auto shift = static_cast<std::uint32_t>(oldest - m_baseMs);
    for (std::size_t i = 0; i < m_packed.count(); ++i)
        m_packed[i].offsetMs -= shift; // the one about to go may wrap: it is written over next
    m_baseMs = oldest;
    return true;
}

void TrendSeries::widen()
{
    Slots<TrendPoint> points;
    for (std::size_t i = 0; i < m_size; ++i)
        points.append((*this)[i], m_capacity);
    m_points = std::move(points);
    m_packed = {};
    m_head = 0;
    m_wide = true;
}

template <typename T> void TrendSeries::putNewest(Slots<T>& slots, const T& item)
{
    if (m_size < m_capacity) {
        slots.append(item, m_capacity);
        ++m_size;
    } else {
        slots[m_head] = item;
        m_head = m_head + 1 == m_size ? 0 : m_head + 1;
    }
}

void TrendSeries::push_back(TrendPoint point)
{
    if (m_size > 0)
        point.timeMs = std::max(point.timeMs, back().timeMs);
    if (!m_wide) {
        const std::optional<std::int32_t> value = packValue(point.value);
        if (value && fitsTime(point.timeMs)) {
            putNewest(m_packed,
                      Packed{static_cast<std::uint32_t>(point.timeMs - m_baseMs), *value});
            return;
        }
        widen();
    }
    putNewest(m_points, point);
}

void TrendSeries::clear()
{
    m_packed = {};
    m_points = {};
    m_head = 0;
    m_size = 0;
    m_wide = false;
    m_baseMs = 0;
}

std::size_t TrendSeries::bytes() const
{
    return m_packed.bytes() + m_points.bytes();
}

} // namespace vantrel::ui
