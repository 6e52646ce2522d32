#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace quellary::platform {

// The instant in the system's local time, with the zone's offset at that instant, as an RFC 3339 date-time:
// 2025-03-14T09:30:12.345678900+01:00. The fraction appears only when it is not zero, with 3, 6 or 9 digits
// (whole milliseconds, whole microseconds, else nanoseconds); the offset is always numeric, never "Z".
std::string rfc3339_local(std::chrono::system_clock::time_point instant);

// The instant's calendar date and clock time in the system's local time zone.
std::tm local_calendar_time(std::chrono::system_clock::time_point instant);

}  // namespace quellary::platform
