#include "panel/sun_times.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <numbers>

namespace kv::panel {
namespace {

constexpr double kSunZenith = 90 - kSunsetElevation;
constexpr double kUnixEpochJulianDay = 2440587.5;
constexpr double kJ2000 = 2451545.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int32_t kMinutesPerDay = 1440;
constexpr int kRefinements = 2;  // each event is recomputed at its own instant this often

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }
double Degrees(double radians) { return radians * 180 / std::numbers::pi; }

double JulianDayOf(double unixSeconds) {
  return unixSeconds / kSecondsPerDay + kUnixEpochJulianDay;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The cosine of the hour angle at which the sun's centre reaches the zenith distance of
// sunrise and sunset; beyond -1..1 it never does that day.
double CosineOfEventHourAngle(double latitude, double declination) {
  const double phi = Radians(latitude), delta = Radians(declination);
  return std::cos(Radians(kSunZenith)) / (std::cos(phi) * std::cos(delta)) -
         std::tan(phi) * std::tan(delta);
}

// Seconds after the Unix epoch of the sun's transit on the UTC day that starts at
// dayStart, with the equation of time taken at `at`.
double TransitOn(std::int64_t dayStart, double longitude, double at) {
  const double minutes = 720 - 4 * longitude - SolarPositionAt(JulianDayOf(at)).equationOfTime;
  return static_cast<double>(dayStart) + 60 * minutes;
}

// The instant of sunrise (sign -1) or sunset (+1) near the transit, recomputed at the
// event's own instant as the sun moves on. A refinement that finds no event (a day at
// the edge of the polar day or night) keeps the estimate before it.
double EventNear(double transit, std::int64_t dayStart, Place place, int sign) {
  double at = transit;
  for (int pass = 0; pass <= kRefinements; ++pass) {
    const SolarPosition sun = SolarPositionAt(JulianDayOf(at));
    const double cosine = CosineOfEventHourAngle(place.latitude, sun.declination);
    if (cosine < -1 || cosine > 1) break;
    const double hourAngle = Degrees(std::acos(cosine));
    const double minutes = 720 - 4 * (place.longitude - sign * hourAngle) - sun.equationOfTime;
    at = static_cast<double>(dayStart) + 60 * minutes;
  }
  return at;
}

// Wall-clock minutes of an instant after the local midnight that starts `date`, the
// instant rounded to the nearest minute first.
std::int32_t LocalMinutes(double unixSeconds, LocalDate date) {
  const auto minute = static_cast<std::time_t>(std::floor(unixSeconds / 60 + 0.5)) * 60;
  std::tm local{};
  if (::localtime_r(&minute, &local) == nullptr) return 0;
  const std::int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) -
                            DaysFromCivil(date.year, date.month, date.day);
  return static_cast<std::int32_t>(days * kMinutesPerDay + local.tm_hour * 60 + local.tm_min);
}

// Unix seconds of the date's local noon; noon is never skipped by a clock change.
std::int64_t LocalNoon(LocalDate date) {
  std::tm noon{};
  noon.tm_year = date.year - 1900;
  noon.tm_mon = date.month - 1;
  noon.tm_mday = date.day;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const std::time_t at = std::mktime(&noon);
  if (at != static_cast<std::time_t>(-1)) return at;
  return DaysFromCivil(date.year, date.month, date.day) * kSecondsPerDay + kSecondsPerDay / 2;
}

}  // namespace

std::optional<double> ParseDegrees(std::string_view text, double limit) {
  // The grammar is checked here; from_chars alone would take "inf", "nan" and exponents.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0, points = 0;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] >= '0' && text[j] <= '9')
      ++digits;
    else if (text[j] == '.')
      ++points;
    else
      return std::nullopt;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  // from_chars takes no '+', and reads without the locale's decimal comma.
  const std::size_t start = text[0] == '+' ? 1 : 0;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(std::fabs(value) <= limit)) return std::nullopt;
  return value == 0 ? 0.0 : value;  // no "-0"
}

std::string DegreesText(double degrees) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

LocalDate DaysAfter(LocalDate date, int days) {
  std::tm day{};
  day.tm_year = date.year - 1900;
  day.tm_mon = date.month - 1;
  day.tm_mday = date.day + days;
  day.tm_hour = 12;
  const std::time_t at = ::timegm(&day);  // normalises the day into its month and year
  std::tm normal{};
  ::gmtime_r(&at, &normal);
  return {normal.tm_year + 1900, normal.tm_mon + 1, normal.tm_mday};
}

LocalDate TodayLocal() { return LocalTimeNow().date; }

LocalTime LocalTimeNow() { return LocalTimeAt(std::time(nullptr)); }

LocalTime LocalTimeAt(std::time_t instant) {
  std::tm local{};
  if (::localtime_r(&instant, &local) == nullptr) return {};
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
          local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59)};
}

double UnixSecondsOf(LocalTime time) {
  std::tm local{};
  local.tm_year = time.date.year - 1900;
  local.tm_mon = time.date.month - 1;
  local.tm_mday = time.date.day;
  local.tm_sec = time.second;  // mktime carries it into minutes, hours and days
  local.tm_isdst = -1;
  const std::time_t at = std::mktime(&local);
  if (at != static_cast<std::time_t>(-1)) return static_cast<double>(at);
  return static_cast<double>(
      DaysFromCivil(time.date.year, time.date.month, time.date.day) * kSecondsPerDay + time.second);
}

// NOAA's solar calculations, step by step as in their spreadsheet.
SolarPosition SolarPositionAt(double julianDay) {
  const double t = (julianDay - kJ2000) / 36525;  // Julian centuries since J2000.0
  const double meanLongitude = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360);
  const double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
  const double m = Radians(meanAnomaly);
  const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                        std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
  const double trueLongitude = meanLongitude + centre;
  const double omega = Radians(125.04 - 1934.136 * t);
  const double apparentLongitude = trueLongitude - 0.00569 - 0.00478 * std::sin(omega);
  const double meanObliquity =
      23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
  const double obliquity = Radians(meanObliquity + 0.00256 * std::cos(omega));
  const double declination =
      Degrees(std::asin(std::sin(obliquity) * std::sin(Radians(apparentLongitude))));
  const double y = std::pow(std::tan(obliquity / 2), 2);
  const double l0 = Radians(meanLongitude);
  const double e = eccentricity;
  const double equation = y * std::sin(2 * l0) - 2 * e * std::sin(m) +
                          4 * e * y * std::sin(m) * std::cos(2 * l0) -
                          0.5 * y * y * std::sin(4 * l0) - 1.25 * e * e * std::sin(2 * m);
  return {declination, 4 * Degrees(equation)};
}

double SunElevationAt(double unixSeconds, Place place) {
  const SolarPosition sun = SolarPositionAt(JulianDayOf(unixSeconds));
  const double utcMinutes = std::fmod(unixSeconds, kSecondsPerDay) / 60;
  const double solarMinutes = utcMinutes + sun.equationOfTime + 4 * place.longitude;
  const double hourAngle = Radians(solarMinutes / 4 - 180);
  const double phi = Radians(place.latitude), delta = Radians(sun.declination);
  const double sine =
      std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(hourAngle);
  return Degrees(std::asin(std::clamp(sine, -1.0, 1.0)));
}

SunTimes SunTimesOn(LocalDate date, Place place) {
  // 1. The transit that belongs to the date: of the UTC days around its local noon, the
  //    one whose transit lies nearest to that noon.
  const std::int64_t noon = LocalNoon(date);
  const std::int64_t noonDay = (noon >= 0 ? noon : noon - kSecondsPerDay + 1) / kSecondsPerDay;
  const auto noonSeconds = static_cast<double>(noon);
  std::int64_t dayStart = 0;
  double transit = 0;
  for (std::int64_t day = noonDay - 1; day <= noonDay + 1; ++day) {
    const std::int64_t start = day * kSecondsPerDay;
    const double midday = static_cast<double>(start + kSecondsPerDay / 2);
    const double refined =
        TransitOn(start, place.longitude, TransitOn(start, place.longitude, midday));
    if (day == noonDay - 1 || std::fabs(refined - noonSeconds) < std::fabs(transit - noonSeconds)) {
      dayStart = start;
      transit = refined;
    }
  }
  // 2. Whether the sun reaches the horizon that day at all.
  const double cosine =
      CosineOfEventHourAngle(place.latitude, SolarPositionAt(JulianDayOf(transit)).declination);
  if (cosine > 1) return {SunDay::kPolarNight, 0, 0};
  if (cosine < -1) return {SunDay::kPolarDay, 0, 0};
  // 3. Both events, as wall-clock minutes of the date.
  return {SunDay::kRiseAndSet, LocalMinutes(EventNear(transit, dayStart, place, -1), date),
          LocalMinutes(EventNear(transit, dayStart, place, +1), date)};
}

}  // namespace kv::panel
