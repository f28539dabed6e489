// Text from outside (a file name, an option's value, DISPLAY, an output's name) as a
// program shows it back in a message on a terminal. What could move the cursor, switch the
// terminal's state, break the line or reorder it is shown as escapes, \xNN for each of its
// bytes: control characters, DEL, C1 controls, the line and paragraph separators, the
// bidirectional marks and overrides, and bytes that are not UTF-8. Other UTF-8 stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::desktop {

inline constexpr std::size_t kWholeText = std::string_view::npos;

// Shows the first maxBytes bytes of `text`, without a character cut in two at the end.
std::string ShownOnTerminal(std::string_view text, std::size_t maxBytes = kWholeText);

}  // namespace kv::desktop
