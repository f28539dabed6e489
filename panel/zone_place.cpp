#include "panel/zone_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace kv::panel {
namespace {

constexpr char kDefaultZoneinfo[] = "/usr/share/zoneinfo";
constexpr char kZoneinfoFolder[] = "zoneinfo/";
constexpr int kMaxLinkHops = 4;  // links lead to zones; a few hops allow for odd tables
// tzdata's tables are a few hundred KB at most; anything far larger is not one.
constexpr off_t kMaxTableBytes = off_t{4} << 20;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "/usr/share/zoneinfo/Europe/Berlin", "posix/Europe/Berlin" -> "Europe/Berlin".
std::string ZoneOfPath(std::string_view path) {
  if (const std::size_t at = path.rfind(kZoneinfoFolder); at != std::string_view::npos)
    path.remove_prefix(at + sizeof kZoneinfoFolder - 1);
  for (const std::string_view variant : {"posix/", "right/"})
    if (path.starts_with(variant)) path.remove_prefix(variant.size());
  return std::string(path);
}

std::string LinkTarget(const char *path) {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink(path, buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  return {buffer.data(), static_cast<std::size_t>(length)};
}

std::vector<std::string> Fields(const std::string &line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Degrees from sign, degrees, minutes and optional seconds digits: DDMM[SS] (2 degree
// digits) or DDDMM[SS] (3).
std::optional<double> Iso6709Part(std::string_view text, std::size_t degreeDigits, double limit) {
  if (text.size() < 1 + degreeDigits + 2 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const std::string_view digits = text.substr(1);
  if (digits.size() != degreeDigits + 2 && digits.size() != degreeDigits + 4) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t count) {
    double value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (digits[i] - '0');
    return value;
  };
  const double minutes = number(degreeDigits, 2);
  const double seconds = digits.size() > degreeDigits + 2 ? number(degreeDigits + 2, 2) : 0;
  if (minutes >= 60 || seconds >= 60) return std::nullopt;
  const double degrees = number(0, degreeDigits) + minutes / 60 + seconds / 3600;
  if (degrees > limit) return std::nullopt;
  return text[0] == '-' ? -degrees : degrees;
}

// A table's text: a regular file, opened without waiting for anyone (a FIFO planted there
// is never read), of a table's size; nothing otherwise.
std::string TableText(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxTableBytes) {
    char buffer[65536];
    for (ssize_t got; text.size() <= static_cast<std::size_t>(kMaxTableBytes) &&
                      (got = ::read(fd, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > static_cast<std::size_t>(kMaxTableBytes)) text.clear();  // grew meanwhile
  }
  ::close(fd);
  return text;
}

// The zone's coordinates in one zone table, whose lines are: country codes, coordinates,
// zone name, comments, separated by tabs.
std::optional<Place> PlaceInTable(std::string_view zone, const std::string &path) {
  std::istringstream in(TableText(path));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() >= 3 && fields[2] == zone) return ParseIso6709(fields[1]);
  }
  return std::nullopt;
}

// The zone a link name stands for, by tzdata.zi's link lines ("L Europe/Kyiv Europe/Kiev").
std::string LinkedZone(std::string_view zone, const std::string &path) {
  std::istringstream in(TableText(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("L ")) continue;
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() == 3 && fields[2] == zone) return fields[1];
  }
  return {};
}

}  // namespace

std::string ZoneinfoDirectory() {
  const char *tzdir = std::getenv("TZDIR");
  return tzdir != nullptr && *tzdir != '\0' ? tzdir : kDefaultZoneinfo;
}

std::string SystemZoneName() {
  if (const char *tz = std::getenv("TZ")) {
    std::string_view zone = tz;
    if (zone.starts_with(':')) zone.remove_prefix(1);
    return ZoneOfPath(zone);
  }
  if (const std::string target = LinkTarget("/etc/localtime"); !target.empty())
    return ZoneOfPath(target);
  std::ifstream timezone("/etc/timezone");
  std::string line;
  std::getline(timezone, line);
  return std::string(Trimmed(line));
}

std::optional<Place> PlaceOfZone(std::string_view zone, const std::string &zoneinfoDirectory) {
  std::string name(zone);
  for (int hop = 0; hop <= kMaxLinkHops && !name.empty(); ++hop) {
    // zone1970.tab has the zones of today; zone.tab also those kept for a country's sake
    // (Europe/Amsterdam, Arctic/Longyearbyen), with their own cities.
    for (const char *table : {"/zone1970.tab", "/zone.tab"})
      if (std::optional<Place> place = PlaceInTable(name, zoneinfoDirectory + table)) return place;
    name = LinkedZone(name, zoneinfoDirectory + "/tzdata.zi");
  }
  return std::nullopt;
}

std::optional<Place> RememberedPlaceOfZone(const std::string &zone,
                                           const std::string &zoneinfoDirectory) {
  struct Answer {
    std::string zone, directory;
    std::optional<Place> place;
  };
  static std::optional<Answer> last;
  if (!last || last->zone != zone || last->directory != zoneinfoDirectory)
    last = Answer{zone, zoneinfoDirectory, PlaceOfZone(zone, zoneinfoDirectory)};
  return last->place;
}

std::optional<Place> ParseIso6709(std::string_view text) {
  const std::size_t split = text.find_first_of("+-", 1);
  if (split == std::string_view::npos) return std::nullopt;
  const std::optional<double> latitude = Iso6709Part(text.substr(0, split), 2, kLatitudeLimit);
  const std::optional<double> longitude = Iso6709Part(text.substr(split), 3, kLongitudeLimit);
  if (!latitude || !longitude) return std::nullopt;
  return Place{*latitude, *longitude};
}

}  // namespace kv::panel
