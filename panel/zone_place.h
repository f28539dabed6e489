// The place a time zone names, offline: tzdata's zone tables give the coordinates of each
// zone's principal city, so the system's time zone alone tells roughly where the sun is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "panel/sun_times.h"

namespace kv::panel {

// tzdata's folder: TZDIR when set (as the C library reads it), else /usr/share/zoneinfo.
std::string ZoneinfoDirectory();

// The name of the process's time zone, e.g. "Europe/Berlin": TZ when set (a leading ':'
// and a path into a zoneinfo folder taken off), else the zone /etc/localtime links to,
// else the line of /etc/timezone. "" when TZ is set but empty (UTC) or nothing names one.
std::string SystemZoneName();

// A zone's coordinates from zone1970.tab, else zone.tab, in that folder; a zone known only
// as another's link (tzdata.zi) has the coordinates of the zone it links to. nullopt for
// zones without a place (UTC, Etc/GMT-3, a POSIX rule such as "CET-1CEST").
std::optional<Place> PlaceOfZone(std::string_view zone, const std::string &zoneinfoDirectory);

// PlaceOfZone, its tables read again only when the zone or the folder changed since the
// last call: the schedule asks every tick.
std::optional<Place> RememberedPlaceOfZone(const std::string &zone,
                                           const std::string &zoneinfoDirectory);

// The coordinates column of the zone tables (ISO 6709): +DDMM+DDDMM or +DDMMSS+DDDMMSS.
std::optional<Place> ParseIso6709(std::string_view text);

}  // namespace kv::panel
