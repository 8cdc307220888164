// The app's timestamp form (YYYY-MM-DDTHH:MM:SS.sssZ, UTC) and the server's write stamp.
// Thread affinity: StampClock is not synchronised; the Store calls it under its write lock.
#pragma once

#include <cstdint>
#include <string>

namespace kinmap::cloud {

// Milliseconds since the Unix epoch from the system clock.
std::int64_t now_millis();
std::int64_t now_seconds();

// 1734000000123 -> "2024-12-12T10:40:00.123Z".
std::string format_timestamp(std::int64_t millis);

// Hands out one stamp per committed write, strictly greater than the one before, even when the
// wall clock stands still or steps back. The last stamp is persisted by the Store so a restart
// never goes back either.
class StampClock {
public:
    explicit StampClock(std::int64_t last_millis = 0) : m_last(last_millis) {}

    // The next stamp in milliseconds, given the wall clock reading `wall_millis`.
    std::int64_t next(std::int64_t wall_millis) {
        m_last = wall_millis > m_last ? wall_millis : m_last + 1;
        return m_last;
    }
    std::int64_t last() const { return m_last; }
    // Rolls back to a previous value when the write that took the stamp was not committed.
    void reset(std::int64_t last_millis) { m_last = last_millis; }

private:
    std::int64_t m_last;
};

}  // namespace kinmap::cloud
