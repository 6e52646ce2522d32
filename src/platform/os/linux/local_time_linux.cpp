/*
 * Converts system-clock instants to local time, either as RFC 3339 text with the zone offset or as
 * broken-down calendar fields without a fraction.
 */
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/local_time.h"

namespace quellary::platform {

std::string rfc3339_local(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(instant.time_since_epoch());
  // Floor to whole seconds so that instants before 1970 keep a positive fraction.
  auto seconds = duration_cast<std::chrono::seconds>(since_epoch);
  // The cast truncates toward zero. For -0.25 s it gives 0, which is later than the instant, so
  // seconds becomes -1 and nanos 750000000.
  if (seconds > since_epoch) seconds -= std::chrono::seconds(1);
  const long long nanos = (since_epoch - seconds).count();

  const time_t t = static_cast<time_t>(seconds.count());
  struct tm local {};
  localtime_r(&t, &local);

  char buffer[64];
  std::string text;
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  text = buffer;
  // The fraction takes the shortest of 3, 6 or 9 digits that loses nothing: 750000000 gives .750
  // and 1500 gives .000001500. Whole seconds get none.
  if (nanos != 0) {
    if (nanos % 1000000 == 0) {
      std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1000);
    } else {
      std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
    }
    text += buffer;
  }
  const long offset = local.tm_gmtoff;
  const long magnitude = std::labs(offset);
  // The sign is printed apart from the magnitude, since -1800 divided by 3600 is 0 and would lose
  // it. That offset prints as -00:30.
  std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                (magnitude % 3600) / 60);
  return text + buffer;
}

std::tm local_calendar_time(std::chrono::system_clock::time_point instant) {
  const time_t t = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

}  // namespace quellary::platform
