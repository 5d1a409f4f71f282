#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace vantrel::ui {

struct TrendPoint {
    qint64 timeMs; // ms since the epoch
    double value;
};

// The points of one box over time, oldest first, keeping the newest `capacity` (a ring). Times
// never go back.
//
// Kept in 8 bytes a point rather than 16: the time as ms after the series' base and the value as
// the decimal the box showed (a mantissa and its count of decimals). Both give back exactly the
// time and the double that were added: a box's number is read from the decimal it shows, and
// dividing that decimal's digits by its power of ten rounds to the same double. A series that
// meets a value with no such form (too many digits) or a span past 49 days keeps 16 bytes a point
// from then on, so nothing is ever rounded.
class TrendSeries {
public:
    // What `->` on an iterator reaches: the point is worked out, not stored.
    struct Arrow {
        TrendPoint point;
        const TrendPoint* operator->() const { return &point; }
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = TrendPoint;
        using difference_type = std::ptrdiff_t;
        using reference = TrendPoint;
        using pointer = Arrow;

        const_iterator() = default;
        const_iterator(const TrendSeries* series, std::size_t at) : m_series(series), m_at(at) {}

        TrendPoint operator*() const { return (*m_series)[m_at]; }
        Arrow operator->() const { return {**this}; }
        TrendPoint operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        const_iterator& operator--()
        {
            --m_at;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            --m_at;
            return was;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_at = static_cast<std::size_t>(static_cast<difference_type>(m_at) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_at == b.m_at;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b)
        {
            return a.m_at <=> b.m_at;
        }

    private:
        const TrendSeries* m_series = nullptr;
        std::size_t m_at = 0;
    };

    TrendSeries() : TrendSeries(SIZE_MAX) {}
    explicit TrendSeries(std::size_t capacity);
    TrendSeries(std::initializer_list<TrendPoint> points);

    // Adds a point at the newest end, dropping the oldest when full; a time before the newest
    // point's is taken as the newest point's.
    void push_back(TrendPoint point);
    void clear();

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    TrendPoint operator[](std::size_t i) const;
    TrendPoint front() const { return (*this)[0]; }
    TrendPoint back() const { return (*this)[m_size - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

    // True once the series keeps 16 bytes a point (for the tests and the bench).
    bool wide() const { return m_wide; }
    // The bytes its points take, reserved room included.
    std::size_t bytes() const;

private:
    struct Packed {
        std::uint32_t offsetMs; // after m_baseMs
        std::int32_t value;     // mantissa × 16 + decimals
    };

    // The ring's slots in blocks of 512, taken as the ring fills and never moved: memory grows
    // with the points held, without copying a whole series or leaving the old room behind.
    template <typename T> class Slots {
    public:
        static constexpr std::size_t kBlock = 512;
        // Appends at slot count(); the last block is cut to `capacity`.
        void append(const T& item, std::size_t capacity);
        T& operator[](std::size_t slot) { return m_blocks[slot / kBlock][slot % kBlock]; }
        const T& operator[](std::size_t slot) const
        {
            return m_blocks[slot / kBlock][slot % kBlock];
        }
        std::size_t count() const { return m_count; }
        std::size_t bytes() const { return m_room * sizeof(T); }

    private:
        std::vector<std::unique_ptr<T[]>> m_blocks;
        std::size_t m_count = 0;
        std::size_t m_room = 0;
    };

    std::size_t slot(std::size_t i) const;
    bool fitsTime(qint64 timeMs);
    void widen();
    // Adds at the newest end of the ring, over the oldest when full.
    template <typename T> void putNewest(Slots<T>& slots, const T& item);

    std::size_t m_capacity;
    std::size_t m_head = 0; // the slot of the oldest point once the ring is full
    std::size_t m_size = 0;
    bool m_wide = false;
    qint64 m_baseMs = 0;
    Slots<Packed> m_packed;
    Slots<TrendPoint> m_points; // once wide
};

} // namespace vantrel::ui
