/*
 * Holds the panel's texts as two parallel tables, one for each language, and fills in those that
 * are printf formats. UiText picks an entry by language and number, and FormatText prints values
 * into it under a byte limit. The tables and UiTextId share one order, so a new text needs an
 * entry at the same position in both tables and a matching kUiTextCount.
 */
#include "panel/ui_text.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kv::panel {
namespace {

using TextTable = std::array<const char *, kUiTextCount>;

// Position alone ties an entry to its UiTextId. Adjacent literals without a comma form one entry,
// so a lost comma joins two texts and shifts all later ones; the array then ends in a null pointer
// without a compile error.
constexpr TextTable kGerman{
    "Nachtmodus aktiv",
    "Farbmodus",
    "Intensität: %ld %%",
    "Rot: %ld %%",
    "Grün: %ld %%",
    "Blau: %ld %%",
    "Ergebnis:  R %ld  G %ld  B %ld",
    "Aktiv: R %ld%%  G %ld%%  B %ld%%",
    "Aus (Filter %s geladen)",
    "Filter %s nicht ladbar (rc=%lu)",
    "%s: Ordinal 3 fehlt (rc=%lu)",
    "Neu zeichnen",
    "Zurücksetzen",
    "Info",
    "English",
    "Kelvo - Hinweis",
    "Kelvo ist EXPERIMENTELLE Software.\n\n"
    "Die Nutzung erfolgt ausschließlich auf eigene Gefahr. Es wird keinerlei Haftung "
    "übernommen, auch nicht für Schäden an Daten, Hardware oder am System.\n\n"
    "Der Filter greift in die Grafikausgabe (GRADD) ein. Falls das System nicht mehr richtig "
    "startet oder die Anzeige gestört ist, entferne einfach den Filter (%s) aus der Zeile "
    "SET C1=... in der CONFIG.SYS und starte neu.\n\n"
    "Mit OK bestätigst du, dass du dies gelesen hast und fortfahren möchtest. Mit Abbrechen "
    "wird das Programm beendet.",
    "",
    "Helligkeit: %ld %%",
    "%s nicht in der Kette aktiv",
    "Zeitplan (Nachtmodus von-bis)",
    "Von: %02ld:%02ld",
    "Bis: %02ld:%02ld",
    "Sonnenuntergang und -aufgang folgen",
    "kein Ort: feste Zeiten",
    "Farbtemperatur...",
    "Farbtemperatur",
    "Abbrechen",
    "etwa %lu K",
    "Allmähliche Dämmerung",
    "Nachtmodus an - R %ld%% G %ld%% B %ld%%",
    "Nachtmodus aus",
    " - aus um %02ld:%02ld",
    " - an um %02ld:%02ld",
    " - pausiert bis %02ld:%02ld",
    "Nachtmodus",
    "Eine Stunde pausieren",
    "Bis morgen pausieren",
    "Fortsetzen",
    "Kelvo öffnen",
    "Beenden",
};

// Directives must match the German entry in type and order, because callers pass the same
// arguments whatever the language.
constexpr TextTable kEnglish{
    "Night mode on",
    "Colour mode",
    "Intensity: %ld %%",
    "Red: %ld %%",
    "Green: %ld %%",
    "Blue: %ld %%",
    "Result:  R %ld  G %ld  B %ld",
    "Active: R %ld%%  G %ld%%  B %ld%%",
    "Off (filter %s loaded)",
    "Cannot load filter %s (rc=%lu)",
    "%s: ordinal 3 missing (rc=%lu)",
    "Repaint",
    "Reset",
    "About",
    "Deutsch",
    "Kelvo - Notice",
    "Kelvo is EXPERIMENTAL software.\n\n"
    "Use it entirely at your own risk. No liability of any kind is accepted, including for "
    "damage to data, hardware or the system.\n\n"
    "The filter hooks into the graphics output (GRADD). If the system no longer starts "
    "properly or the display is garbled, simply remove the filter (%s) from the SET C1=... "
    "line in CONFIG.SYS and reboot.\n\n"
    "Click OK to confirm that you have read this and want to continue. Cancel exits the "
    "program.",
    "",
    "Brightness: %ld %%",
    "%s not active in chain",
    "Schedule (night mode from-to)",
    "From: %02ld:%02ld",
    "To: %02ld:%02ld",
    "Follow sunset and sunrise",
    "no place: fixed times",
    "Colour temperature...",
    "Colour temperature",
    "Cancel",
    "about %lu K",
    "Gradual dusk and dawn",
    "Night mode on - R %ld%% G %ld%% B %ld%%",
    "Night mode off",
    " - off at %02ld:%02ld",
    " - on at %02ld:%02ld",
    " - paused until %02ld:%02ld",
    "Night mode",
    "Pause for one hour",
    "Pause until tomorrow",
    "Resume",
    "Open Kelvo",
    "Quit",
};

}  // namespace

// The pointer refers to a string literal, so it stays valid and is not to be freed. A number past
// the table gives an empty text, not null.
const char *UiText(std::int32_t lang, UiTextId id) {
  const TextTable &table = lang == 0 ? kGerman : kEnglish;
  return id < kUiTextCount ? table[id] : "";
}

std::string FormatText(std::size_t capacity, const char *format, ...) {
  // With no room even for the terminator, the buffer could not be read as a string below.
  if (capacity == 0) return {};
  std::vector<char> buffer(capacity);
  va_list args;
  va_start(args, format);
  // Returns the length the whole text would have had, so a cut shows as a large value, not as an
  // error; only a negative result is a failure.
  const int written = std::vsnprintf(buffer.data(), capacity, format, args);
  va_end(args);
  if (written < 0) return {};
  // A cut never ends inside a UTF-8 sequence: drop the trailing bytes of a broken one.
  std::string text(buffer.data());
  std::size_t keep = text.size();
  // Steps back over continuation bytes (10xxxxxx) until text[lead - 1] is the last byte that
  // starts a character; lead ends at 0 if there is none.
  std::size_t lead = keep;
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0 && static_cast<unsigned char>(text[lead - 1]) >= 0xC0) {
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    // The first byte tells the length of its sequence: 0xC3, which begins "ü", announces two
    // bytes.
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    // "Grün" cut to three bytes ends in a lone 0xC3: one byte is there where two are due, so keep
    // drops to 2 and "Gr" remains. A complete last character stays.
    if (keep - (lead - 1) < length) keep = lead - 1;
  }
  text.resize(keep);
  return text;
}

}  // namespace kv::panel
