/*
 * Reads the wall clock in Unix milliseconds or seconds, and renders milliseconds as a UTC
 * timestamp with three-digit milliseconds.
 */
#include "timestamp.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kinmap::cloud {

std::int64_t now_millis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t now_seconds() { return now_millis() / 1000; }

std::string format_timestamp(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    // gmtime_r fills the caller's struct rather than shared static storage.
    gmtime_r(&seconds, &parts);
    // The formatted text is 24 characters for four-digit years, so 32 bytes leaves room for the
    // NUL.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis % 1000));
    return text;
}

}  // namespace kinmap::cloud
