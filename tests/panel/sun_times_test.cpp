// Sunset and sunrise: against published times, against a second, independent method of
// computing them, across clock changes and at the poles; and the place a time zone names.
#include "panel/sun_times.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "panel/zone_place.h"
#include "tests/panel/scoped_zone.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::panel;

constexpr std::int32_t At(std::int32_t hours, std::int32_t minutes) { return hours * 60 + minutes; }

std::string Clock(std::int32_t minutes) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
  return text;
}

// Published sunrise and sunset times (NOAA's solar calculator and the almanacs agree on
// these to the minute) for cities at their usual coordinates, in local civil time.
struct PublishedCase {
  const char *label, *zone;
  Place place;
  LocalDate date;
  std::int32_t sunrise, sunset;
};

TEST(SunTimesTest, MatchesPublishedTimesToTheMinute) {
  const Place berlin{52.52, 13.405}, london{51.5074, -0.1278}, newYork{40.7128, -74.006},
      sydney{-33.8688, 151.2093};
  // clang-format off
  const PublishedCase cases[] = {
      {"Berlin, summer solstice (CEST)", "Europe/Berlin", berlin, {2024, 6, 21}, At(4, 43), At(21, 33)},
      {"Berlin, winter solstice (CET)", "Europe/Berlin", berlin, {2024, 12, 21}, At(8, 15), At(15, 54)},
      {"London, summer solstice (BST)", "Europe/London", london, {2024, 6, 21}, At(4, 43), At(21, 21)},
      {"London, winter solstice (GMT)", "Europe/London", london, {2024, 12, 21}, At(8, 4), At(15, 53)},
      {"New York, June (EDT)", "America/New_York", newYork, {2024, 6, 21}, At(5, 25), At(20, 31)},
      {"New York, December (EST)", "America/New_York", newYork, {2024, 12, 21}, At(7, 17), At(16, 32)},
      {"Sydney, its winter (AEST)", "Australia/Sydney", sydney, {2024, 6, 21}, At(7, 0), At(16, 54)},
      {"Sydney, its summer (AEDT)", "Australia/Sydney", sydney, {2024, 12, 21}, At(5, 41), At(20, 5)},
  };
  // clang-format on
  for (const PublishedCase &c : cases) {
    const ScopedZone zone(c.zone);
    const SunTimes sun = SunTimesOn(c.date, c.place);
    ASSERT_EQ(sun.kind, SunDay::kRiseAndSet) << c.label;
    EXPECT_NEAR(sun.sunrise, c.sunrise, 1) << c.label << ": sunrise " << Clock(sun.sunrise);
    EXPECT_NEAR(sun.sunset, c.sunset, 1) << c.label << ": sunset " << Clock(sun.sunset);
  }
}

// The Almanac for Computers' sunrise and sunset (Nautical Almanac Office, 1990): a
// different, shorter model of the sun's course, good to a minute or two. UT hours, 0..24;
// nullopt when the sun does not reach the horizon.
std::optional<double> AlmanacEvent(int dayOfYear, Place place, bool rising) {
  const auto rad = [](double d) { return d * std::numbers::pi / 180; };
  const auto deg = [](double r) { return r * 180 / std::numbers::pi; };
  const auto wrap = [](double v, double range) { return v - range * std::floor(v / range); };
  const double lngHour = place.longitude / 15;
  const double t = dayOfYear + ((rising ? 6 : 18) - lngHour) / 24;
  const double m = 0.9856 * t - 3.289;
  const double l = wrap(m + 1.916 * std::sin(rad(m)) + 0.020 * std::sin(rad(2 * m)) + 282.634, 360);
  double ra = wrap(deg(std::atan(0.91764 * std::tan(rad(l)))), 360);
  ra = (ra + std::floor(l / 90) * 90 - std::floor(ra / 90) * 90) / 15;
  const double sinDec = 0.39782 * std::sin(rad(l));
  const double cosDec = std::cos(std::asin(sinDec));
  const double cosH = (std::cos(rad(90.833)) - sinDec * std::sin(rad(place.latitude))) /
                      (cosDec * std::cos(rad(place.latitude)));
  if (cosH > 1 || cosH < -1) return std::nullopt;
  const double h = (rising ? 360 - deg(std::acos(cosH)) : deg(std::acos(cosH))) / 15;
  return wrap(h + ra - 0.06571 * t - 6.622 - lngHour, 24);
}

int DayOfYear(LocalDate date) {
  using namespace std::chrono;
  const year y{date.year};
  const sys_days day =
      y / month(static_cast<unsigned>(date.month)) / static_cast<unsigned>(date.day);
  return static_cast<int>((day - sys_days(y / January / 1)).count()) + 1;
}

// Minutes between two times of day, the short way round midnight.
int MinutesApart(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 1440);
  return static_cast<int>(std::lround(std::min(d, 1440 - d)));
}

// Places over the whole Earth, a few days of every season; UTC, so the times are the
// Almanac's UT. Latitudes stop short of the polar circles, where a day's sun skims the
// horizon and the two models may disagree on whether it rises at all; longitudes stop
// short of the date line, where in UTC the sun's day is half a day off the date and
// either neighbour may count as the date's (the date line has a test of its own).
TEST(SunTimesTest, AgreesWithTheAlmanacMethodAllOverTheEarth) {
  const ScopedZone zone("UTC");
  // clang-format off
  const LocalDate dates[] = {{2023, 1, 15}, {2024, 3, 20}, {2024, 5, 5},  {2025, 6, 21},
                             {2025, 8, 30}, {2026, 9, 23}, {2026, 11, 11}, {2027, 12, 21}};
  for (double latitude = -60; latitude <= 62; latitude += 7.5)
    for (double longitude = -150; longitude <= 150; longitude += 23.3)
      for (const LocalDate &date : dates) {
        const Place place{latitude, longitude};
        const SunTimes sun = SunTimesOn(date, place);
        const std::optional<double> rise = AlmanacEvent(DayOfYear(date), place, true);
        const std::optional<double> set = AlmanacEvent(DayOfYear(date), place, false);
        ASSERT_EQ(sun.kind, SunDay::kRiseAndSet) << latitude << " " << longitude;
        ASSERT_TRUE(rise && set) << latitude << " " << longitude;
        const int apart = std::max(MinutesApart(sun.sunrise, *rise * 60), MinutesApart(sun.sunset, *set * 60));
        EXPECT_LE(apart, 3) << latitude << " " << longitude << " on " << date.year << "-"
                            << date.month << "-" << date.day << ": " << Clock(sun.sunrise) << " "
                            << Clock(sun.sunset);
      }
}

// Far from the zone's meridian, next to the date line: Kiritimati keeps UTC+14 at 157 W,
// so the sun's day runs from morning to evening of the same local date. Auckland has the
// date line on its other side, at UTC+13 in its summer.
TEST(SunTimesTest, BesideTheDateLineTheTimesBelongToTheLocalDate) {
  struct Case {
    const char *zone;
    Place place;
    LocalDate date;
    std::int32_t offsetMinutes;  // the zone's offset that day
  };
  // clang-format on
  // clang-format off
  const Case cases[] = {
      {"Pacific/Kiritimati", {1.87, -157.4}, {2024, 1, 1}, 14 * 60},
      {"Pacific/Kiritimati", {1.87, -157.4}, {2024, 7, 1}, 14 * 60},
      {"Pacific/Auckland", {-36.85, 174.76}, {2024, 12, 21}, 13 * 60},
      {"Pacific/Auckland", {-36.85, 174.76}, {2024, 6, 21}, 12 * 60},
  };
  // clang-format on
  for (const Case &c : cases) {
    const ScopedZone zone(c.zone);
    const SunTimes sun = SunTimesOn(c.date, c.place);
    ASSERT_EQ(sun.kind, SunDay::kRiseAndSet) << c.zone;
    EXPECT_GT(sun.sunrise, At(5, 0)) << c.zone;
    EXPECT_LT(sun.sunrise, At(8, 0)) << c.zone;
    EXPECT_GT(sun.sunset, At(17, 0)) << c.zone;
    EXPECT_LT(sun.sunset, At(21, 0)) << c.zone;
    for (const bool rising : {true, false}) {
      const double ut = *AlmanacEvent(DayOfYear(c.date), c.place, rising) * 60;
      EXPECT_LE(MinutesApart(rising ? sun.sunrise : sun.sunset, ut + c.offsetMinutes), 3)
          << c.zone << (rising ? " sunrise" : " sunset");
    }
  }
}

// On the day the clocks change, the times are the day's wall-clock times: an hour later
// than the day before at the start of summer time, an hour earlier at its end, less the
// minute or two the sun itself moves in a day.
TEST(SunTimesTest, FollowsTheClockOnTheDaysOfAChange) {
  struct Case {
    const char *zone;
    Place place;
    LocalDate before, change;
    int shift;  // minutes the clock moved
  };
  // clang-format off
  const Case cases[] = {
      {"America/New_York", {40.7128, -74.006}, {2024, 3, 9}, {2024, 3, 10}, 60},
      {"America/New_York", {40.7128, -74.006}, {2024, 11, 2}, {2024, 11, 3}, -60},
      {"Europe/Berlin", {52.52, 13.405}, {2024, 3, 30}, {2024, 3, 31}, 60},
      {"Europe/Berlin", {52.52, 13.405}, {2024, 10, 26}, {2024, 10, 27}, -60},
      {"Australia/Sydney", {-33.8688, 151.2093}, {2024, 4, 6}, {2024, 4, 7}, -60},
      {"Australia/Sydney", {-33.8688, 151.2093}, {2024, 10, 5}, {2024, 10, 6}, 60},
  };
  // clang-format on
  for (const Case &c : cases) {
    const ScopedZone zone(c.zone);
    const SunTimes before = SunTimesOn(c.before, c.place);
    const SunTimes change = SunTimesOn(c.change, c.place);
    const auto label = [&] {
      return std::string(c.zone) + " " + std::to_string(c.change.month) + "/" +
             std::to_string(c.change.day);
    };
    EXPECT_NEAR(change.sunrise - before.sunrise, c.shift, 3) << label();
    EXPECT_NEAR(change.sunset - before.sunset, c.shift, 3) << label();
  }
}

// At the equator the day is 12 hours and about 7 minutes all year: the sun's radius and
// the refraction add a little at each end.
TEST(SunTimesTest, TheEquatorsDayIsTwelveHoursAndSevenMinutes) {
  const ScopedZone zone("UTC");
  for (const LocalDate date : {LocalDate{2024, 3, 20}, LocalDate{2024, 6, 21},
                               LocalDate{2024, 9, 22}, LocalDate{2024, 12, 21}}) {
    const SunTimes sun = SunTimesOn(date, {0, 0});
    EXPECT_NEAR(sun.sunset - sun.sunrise, At(12, 7), 2) << date.month;
  }
}

TEST(SunTimesTest, PolarDayAndPolarNight) {
  struct Case {
    const char *label;
    Place place;
    LocalDate date;
    SunDay kind;
  };
  // clang-format off
  const Case cases[] = {
      {"Longyearbyen, June", {78.22, 15.65}, {2024, 6, 21}, SunDay::kPolarDay},
      {"Longyearbyen, December", {78.22, 15.65}, {2024, 12, 21}, SunDay::kPolarNight},
      {"North Pole, March after the equinox", {90, 0}, {2024, 3, 25}, SunDay::kPolarDay},
      {"McMurdo, June", {-77.85, 166.67}, {2024, 6, 21}, SunDay::kPolarNight},
      {"McMurdo, December", {-77.85, 166.67}, {2024, 12, 21}, SunDay::kPolarDay},
      {"Tromso, May 20, the first night without a sunset", {69.65, 18.96}, {2024, 5, 20}, SunDay::kPolarDay},
      {"Tromso, in February the sun is back", {69.65, 18.96}, {2024, 2, 1}, SunDay::kRiseAndSet},
  };
  // clang-format on
  for (const Case &c : cases) {
    const ScopedZone zone("UTC");
    EXPECT_EQ(SunTimesOn(c.date, c.place).kind, c.kind) << c.label;
  }
}

TEST(DegreesTest, ReadsPlainDecimalDegreesOnly) {
  struct Case {
    const char *text;
    double limit;
    std::optional<double> value;
  };
  // clang-format off
  const Case cases[] = {
      {"52.52", 90, 52.52},   {"-33.87", 90, -33.87}, {"+13.4", 180, 13.4},   {"0", 90, 0.0},
      {"-0", 90, 0.0},        {"90", 90, 90.0},       {"-180", 180, -180.0},  {".5", 90, 0.5},
      {"7.", 90, 7.0},        {"90.0001", 90, {}},    {"181", 180, {}},       {"", 90, {}},
      {"-", 90, {}},          {".", 90, {}},          {"1e1", 90, {}},        {"inf", 90, {}},
      {"nan", 90, {}},        {"52,52", 90, {}},      {" 52", 90, {}},        {"1.2.3", 90, {}},
      {"0x10", 90, {}},       {"--5", 90, {}},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_EQ(ParseDegrees(c.text, c.limit), c.value) << c.text;
  for (const double value : {52.52, -33.87, 0.0, 13.405, -179.999999, 0.00001})
    EXPECT_EQ(ParseDegrees(DegreesText(value), 180), value) << DegreesText(value);
  EXPECT_EQ(DegreesText(52.52), "52.52");
  EXPECT_EQ(DegreesText(0.00001), "0.00001");
}

TEST(ZonePlaceTest, ReadsTheZoneTablesCoordinates) {
  struct Case {
    const char *text;
    std::optional<Place> place;
  };
  // clang-format off
  const Case cases[] = {
      {"+5230+01322", Place{52.5, 13.0 + 22.0 / 60}},
      {"-3352+15113", Place{-(33.0 + 52.0 / 60), 151.0 + 13.0 / 60}},
      {"-720041+0023206", Place{-(72.0 + 41.0 / 3600), 2.0 + 32.0 / 60 + 6.0 / 3600}},
      {"+0152-15720", Place{1.0 + 52.0 / 60, -(157.0 + 20.0 / 60)}},
      {"+5230", {}},
      {"5230+01322", {}},
      {"+5275+01322", {}},
      {"+523+01322", {}},
      {"+9130+01322", {}},
  };
  // clang-format on
  for (const Case &c : cases) {
    const std::optional<Place> place = ParseIso6709(c.text);
    ASSERT_EQ(place.has_value(), c.place.has_value()) << c.text;
    if (place) {
      EXPECT_NEAR(place->latitude, c.place->latitude, 1e-9) << c.text;
      EXPECT_NEAR(place->longitude, c.place->longitude, 1e-9) << c.text;
    }
  }
}

// A small tzdata folder: a zone of today's table, one kept only in the older table,
// links, and a zone without a place.
TEST(ZonePlaceTest, FindsAZonesPlaceInEitherTableOrThroughItsLink) {
  TempDir dir;
  std::ofstream(dir / "zone1970.tab") << "# comment\n"
                                         "DE,DK\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
                                         "BE,NL\t+5050+00420\tEurope/Brussels\n";
  std::ofstream(dir / "zone.tab") << "NL\t+5222+00454\tEurope/Amsterdam\n"
                                     "BE\t+5050+00420\tEurope/Brussels\n";
  std::ofstream(dir / "tzdata.zi") << "Z Europe/Berlin 0:53:28 - LMT 1893 Ap\n"
                                      "L Europe/Berlin Arctic/Longyearbyen\n"
                                      "L Europe/Brussels Europe/Amsterdam\n"
                                      "L Europe/Berlin Europe/Old\n"
                                      "L Europe/Old Europe/Older\n"
                                      "L Etc/UTC UTC\n";
  struct Case {
    const char *zone;
    std::optional<Place> place;
  };
  // clang-format off
  const Case cases[] = {
      {"Europe/Berlin", Place{52.5, 13.0 + 22.0 / 60}},
      {"Europe/Amsterdam", Place{52.0 + 22.0 / 60, 4.9}},  // its own city, not the link's
      {"Arctic/Longyearbyen", Place{52.5, 13.0 + 22.0 / 60}},
      {"Europe/Older", Place{52.5, 13.0 + 22.0 / 60}},
      {"UTC", {}},
      {"Etc/GMT-3", {}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {}},
      {"", {}},
  };
  // clang-format on
  for (const Case &c : cases) {
    const std::optional<Place> place = PlaceOfZone(c.zone, dir.path());
    ASSERT_EQ(place.has_value(), c.place.has_value()) << c.zone;
    if (place) {
      EXPECT_NEAR(place->latitude, c.place->latitude, 1e-9) << c.zone;
      EXPECT_NEAR(place->longitude, c.place->longitude, 1e-9) << c.zone;
    }
  }
  EXPECT_FALSE(PlaceOfZone("Europe/Berlin", dir / "absent").has_value());
}

// Tables planted as a FIFO (which would wait for a writer for ever) or far too large are
// never read; the other table still serves.
TEST(ZonePlaceTest, TablesThatAreNoRegularFileOrFarTooLargeAreNotRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "zone1970.tab").c_str(), 0600), 0);
  std::ofstream(dir / "zone.tab") << "DE\t+5230+01322\tEurope/Berlin\n";
  std::ofstream(dir / "tzdata.zi") << "L Europe/Berlin Europe/Old\n";
  std::filesystem::resize_file(dir / "tzdata.zi", std::uintmax_t{64} << 20);
  EXPECT_TRUE(PlaceOfZone("Europe/Berlin", dir.path()).has_value());
  EXPECT_FALSE(PlaceOfZone("Europe/Old", dir.path()).has_value());
}

TEST(ZonePlaceTest, TakesTheZoneNameFromTz) {
  struct Case {
    const char *tz, *zone;
  };
  // clang-format off
  const Case cases[] = {
      {"Europe/Berlin", "Europe/Berlin"},
      {":Australia/Sydney", "Australia/Sydney"},
      {"/usr/share/zoneinfo/Pacific/Auckland", "Pacific/Auckland"},
      {"/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
      {"", ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    const ScopedEnv tz("TZ", c.tz);
    EXPECT_EQ(SystemZoneName(), c.zone) << c.tz;
  }
}

}  // namespace
