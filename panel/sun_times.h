// Sunset and sunrise for a place and a local date, by NOAA's solar equations: the times
// when the sun's centre stands 0.833 degrees below the horizon (its radius and the
// refraction at the horizon), given as wall-clock minutes of the process's time zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kv::panel {

// The height of the sun's centre at sunrise and sunset, in degrees: its radius and the
// refraction at the horizon below it.
inline constexpr double kSunsetElevation = -0.833;

// Decimal degrees, north and east positive.
struct Place {
  double latitude = 0, longitude = 0;
  bool operator==(const Place &) const = default;
};

inline constexpr double kLatitudeLimit = 90;
inline constexpr double kLongitudeLimit = 180;

// A decimal number of degrees as a profile or the command line gives it: an optional
// sign, digits with at most one decimal point, nothing else; nullopt when it is not one
// or lies beyond +-limit.
std::optional<double> ParseDegrees(std::string_view text, double limit);

// The shortest decimal text that reads back as the same value, without exponent:
// 52.52, -33.87, 0.
std::string DegreesText(double degrees);

// A calendar date of the local time zone.
struct LocalDate {
  std::int32_t year = 1970, month = 1, day = 1;
  bool operator==(const LocalDate &) const = default;
};

// Today, by the system clock in the process's time zone.
LocalDate TodayLocal();

// The date that many days later (or earlier).
LocalDate DaysAfter(LocalDate date, int days);

// An instant on the local wall clock: the date and the seconds after its midnight (beyond
// 86399 for an instant on a later day).
struct LocalTime {
  LocalDate date;
  std::int32_t second = 0;
  bool operator==(const LocalTime &) const = default;
};

// An instant on the local wall clock of the process's time zone.
LocalTime LocalTimeAt(std::time_t instant);
// Now, by the system clock, read once.
LocalTime LocalTimeNow();

// Seconds after the Unix epoch of a local time, daylight saving as the zone has it then.
double UnixSecondsOf(LocalTime time);

enum class SunDay {
  kRiseAndSet,
  kPolarDay,    // the sun never sets
  kPolarNight,  // the sun never rises
};

struct SunTimes {
  SunDay kind = SunDay::kRiseAndSet;
  // Wall-clock minutes after the date's local midnight, rounded to the nearest minute.
  // An event that falls on the day before or after (far from the zone's meridian, near
  // the polar circles) lies below 0 or at 1440 and beyond. Meaningful for kRiseAndSet only.
  std::int32_t sunrise = 0, sunset = 0;
  bool operator==(const SunTimes &) const = default;
};

// The sunrise and the sunset around the date's solar noon, in the process's time zone
// (TZ as tzset() last read it), daylight saving included.
SunTimes SunTimesOn(LocalDate date, Place place);

// The sun as NOAA's equations place it at an instant: the declination in degrees and the
// equation of time in minutes (apparent minus mean solar time).
struct SolarPosition {
  double declination = 0, equationOfTime = 0;
};
SolarPosition SolarPositionAt(double julianDay);

// The height of the sun's centre above the horizon at an instant and a place, in degrees,
// without refraction: -0.833 at sunrise and sunset as SunTimesOn reckons them.
double SunElevationAt(double unixSeconds, Place place);

}  // namespace kv::panel
