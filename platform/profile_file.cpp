#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/atomic_file.h"

namespace kv::platform {
namespace {

// A profile holds one person's settings: a new one is theirs alone. An existing file keeps
// the mode it has.
constexpr mode_t kNewProfileMode = 0600;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCr = "\r";  // old Macintosh files; or a last line cut before LF

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// What one line of the file says.
struct LineMeaning {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // a key's value, trimmed
};

LineMeaning Meaning(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return {};
  if (trimmed.front() == '[') {
    const std::string_view inside = trimmed.substr(1);
    return {LineMeaning::kSection, Trim(inside.substr(0, inside.find(']'))), {}};
  }
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return {};
  return {LineMeaning::kKey, Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

std::int32_t LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The magnitude stops growing just past the range, so long digit runs cannot overflow.
  constexpr std::int64_t kCeiling = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min(kCeiling, magnitude * 10 + (text[i] - '0'));
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool HoldsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names written that would read back as something else are refused.
bool ReadsBackAsSection(std::string_view application) {
  return !HoldsLineBreakOrNul(application) && Trim(application) == application &&
         application.find(']') == std::string_view::npos;
}

bool ReadsBackAsKey(std::string_view key) {
  return !HoldsLineBreakOrNul(key) && Trim(key) == key && key.find('=') == std::string_view::npos &&
         (key.empty() || (key.front() != ';' && key.front() != '#' && key.front() != '['));
}

// Reads the whole file through a descriptor that is known to be a regular file. Empty
// when the file is missing; nothing when it cannot be read as a profile of at most
// maxBytes.
std::optional<std::string> ReadProfileText(const std::string &path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO or a device must not wait for a peer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::optional<std::string>(std::in_place) : std::nullopt;

  std::optional<std::string> text;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::size_t>(status.st_size) <= maxBytes) {
    // One byte more than the file's size, to see a file that grew since fstat.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t length = 0;
    bool failed = false;
    for (;;) {
      if (length == bytes.size()) {
        if (length > maxBytes) break;
        bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
      }
      const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        failed = got < 0;
        break;
      }
      length += static_cast<std::size_t>(got);
    }
    bytes.resize(length);
    if (!failed && length <= maxBytes && bytes.find('\0') == std::string::npos) {
      text = std::move(bytes);
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

struct ProfileFile::Content {
  struct Line {
    std::string text;         // without its line end
    std::string_view ending;  // kCrLf, kLf, kCr; empty for a last line without one
  };

  bool byteOrderMark = false;
  std::string_view newline = kLf;  // for lines added
  std::vector<Line> lines;

  explicit Content(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
      byteOrderMark = true;
      text.remove_prefix(kByteOrderMark.size());
    }
    // A line ends with LF, CR LF, or a CR alone (old Macintosh files).
    while (!text.empty()) {
      const std::size_t end = text.find_first_of("\r\n");
      if (end == std::string_view::npos) {
        lines.push_back({std::string(text), ""});
        break;
      }
      const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      const std::string_view ending = crlf ? kCrLf : text[end] == '\r' ? kCr : kLf;
      lines.push_back({std::string(text.substr(0, end)), ending});
      text.remove_prefix(end + ending.size());
    }
    // Lines added end as the first line does; a lone CR that ends the whole file is taken
    // for a CR LF cut short.
    if (!lines.empty() && lines.front().ending == kCrLf) newline = kCrLf;
    if (!lines.empty() && lines.front().ending == kCr) newline = lines.size() > 1 ? kCr : kCrLf;
  }

  std::string Text() const {
    std::string text(byteOrderMark ? kByteOrderMark : std::string_view());
    for (const Line &line : lines) (text += line.text) += line.ending;
    return text;
  }

  // The header line of the first section of that name.
  std::optional<std::size_t> FindSection(std::string_view application) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const LineMeaning meaning = Meaning(lines[i].text);
      if (meaning.kind == LineMeaning::kSection &&
          EqualsIgnoringAsciiCase(meaning.name, application))
        return i;
    }
    return std::nullopt;
  }

  // The line after the section's last one.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines.size() && Meaning(lines[i].text).kind != LineMeaning::kSection) ++i;
    return i;
  }

  std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
      const LineMeaning meaning = Meaning(lines[i].text);
      if (meaning.kind == LineMeaning::kKey && EqualsIgnoringAsciiCase(meaning.name, key)) return i;
    }
    return std::nullopt;
  }

  std::optional<std::string_view> Value(std::string_view application, std::string_view key) const {
    const std::optional<std::size_t> header = FindSection(application);
    if (!header) return std::nullopt;
    const std::optional<std::size_t> line = FindKey(*header, key);
    if (!line) return std::nullopt;
    return Meaning(lines[*line].text).value;
  }

  // Adds a line before `at`, ending the line before it first when that had no line end.
  void Insert(std::size_t at, std::string text) {
    if (at > 0 && lines[at - 1].ending.empty()) lines[at - 1].ending = newline;
    if (at > 0 && lines[at - 1].ending == kCr && newline != kCr) lines[at - 1].ending = kCrLf;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), newline});
  }

  void Set(std::string_view application, std::string_view key, std::string_view value) {
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    const std::optional<std::size_t> header = FindSection(application);
    if (!header) {
      if (!lines.empty() && !Trim(lines.back().text).empty()) Insert(lines.size(), {});
      std::string headerLine = "[";  // built in place: GCC 12 warns falsely on "[" + string
      headerLine.append(application).append("]");
      Insert(lines.size(), headerLine);
      Insert(lines.size(), keyLine);
      return;
    }
    if (const std::optional<std::size_t> line = FindKey(*header, key)) {
      // Everything up to the value stays: the key's spelling and the blanks around '='.
      std::string &text = lines[*line].text;
      std::size_t valueStart = text.find('=') + 1;
      while (valueStart < text.size() && IsBlank(text[valueStart])) ++valueStart;
      text.replace(valueStart, std::string::npos, value);
      return;
    }
    std::size_t last = SectionEnd(*header) - 1;
    while (last > *header && Trim(lines[last].text).empty()) --last;
    Insert(last + 1, keyLine);
  }

  bool Remove(std::string_view application, std::string_view key) {
    const std::optional<std::size_t> header = FindSection(application);
    if (!header) return false;
    const std::optional<std::size_t> line = FindKey(*header, key);
    if (!line) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*line));
    return true;
  }

  bool RemoveEmptySection(std::string_view application) {
    const std::optional<std::size_t> header = FindSection(application);
    if (!header) return false;
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i)
      if (!Trim(lines[i].text).empty()) return false;
    std::size_t first = *header;
    if (end == lines.size() && first > 0 && Trim(lines[first - 1].text).empty()) --first;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
  }
};

ProfileFile::ProfileFile(std::string path, std::unique_ptr<Content> content)
    : path_(std::move(path)), content_(std::move(content)) {}

ProfileFile::~ProfileFile() = default;

std::unique_ptr<ProfileFile> ProfileFile::Open(const std::string &path) {
  return Open(path, kMaxProfileBytes);
}

std::unique_ptr<ProfileFile> ProfileFile::Open(const std::string &path, std::size_t maxBytes) {
  std::optional<std::string> text = ReadProfileText(path, maxBytes);
  if (!text) return nullptr;
  return std::unique_ptr<ProfileFile>(new ProfileFile(path, std::make_unique<Content>(*text)));
}

std::int32_t ProfileFile::QueryInt(std::string_view application, std::string_view key,
                                   std::int32_t fallback) const {
  const std::optional<std::string_view> value = content_->Value(application, key);
  return value ? LeadingInteger(*value) : fallback;
}

std::optional<std::string> ProfileFile::Value(std::string_view application,
                                              std::string_view key) const {
  const std::optional<std::string_view> value = content_->Value(application, key);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::size_t ProfileFile::QueryString(std::string_view application, std::string_view key,
                                     const char *fallback, char *buffer, std::size_t size) const {
  if (size == 0) return 0;
  const std::string_view text =
      content_->Value(application, key).value_or(fallback != nullptr ? fallback : "");
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length;
}

bool ProfileFile::WriteString(std::string_view application, std::string_view key,
                              std::string_view value) {
  if (closed_ || HoldsLineBreakOrNul(value) || !ReadsBackAsSection(application) ||
      !ReadsBackAsKey(key)) {
    return false;
  }
  content_->Set(application, key, value);
  changed_ = true;
  return true;
}

bool ProfileFile::RemoveKey(std::string_view application, std::string_view key) {
  if (closed_ || !content_->Remove(application, key)) return false;
  changed_ = true;
  return true;
}

bool ProfileFile::RemoveEmptyApplication(std::string_view application) {
  if (closed_ || !content_->RemoveEmptySection(application)) return false;
  changed_ = true;
  return true;
}

bool ProfileFile::Close() {
  if (closed_) return !changed_;  // a failed save is not tried again
  closed_ = true;
  if (!changed_) return true;
  AtomicFile file(path_, kNewProfileMode);
  if (!file.Write(content_->Text()) || !file.Commit()) {
    error_ = file.error();
    return false;
  }
  changed_ = false;
  return true;
}

}  // namespace kv::platform
