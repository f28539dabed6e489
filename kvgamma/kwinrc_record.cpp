/*
 * Remembers, in a small text file, the user's own values of three kwinrc keys beside those kvgamma
 * may have put there, and tells from them which keys may go back. Load fills a record from that
 * file, or from an old kept file when there is none. NoteBeforeWrite then updates it, and Save has
 * to succeed before kwinrc itself is changed, or a kvgamma killed in between leaves a value the
 * record does not know. KeysToGiveBack later compares the record with what kwinrc holds. These
 * decisions and the text conversions touch no file; KwinrcRecordFile does the input and output and
 * leaves its reasons in problem_.
 */
#include "kvgamma/kwinrc_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/state_dir.h"

namespace kv::kvgamma {
namespace {

constexpr char kFileName[] = "kvgamma-kwinrc.record";
constexpr std::string_view kHeader = "kvgamma-kwinrc-record 1";
// A record holds three keys with a few short values each.
constexpr off_t kMaxRecordBytes = 64 * 1024;
constexpr std::string_view kOldKeptHeader = "kvgamma-kwinrc 1";
// An old kept file held a whole kwinrc of up to 1 MiB; only its first lines are read.
constexpr std::size_t kOldKeptHeadBytes = 64 * 1024;
// The temperatures kvgamma writes (common/colour_temperature.h's table).
constexpr long kLowestKelvin = 1000, kHighestKelvin = 6500;

// A missing value is never held, so a key that someone deleted from kwinrc does not count as
// kvgamma's.
bool Holds(const std::vector<std::string> &values, const std::optional<std::string> &value) {
  return value && std::find(values.begin(), values.end(), *value) != values.end();
}

std::optional<std::size_t> KeyIndex(std::string_view name) {
  for (std::size_t i = 0; i < kNightColorKeys.size(); ++i)
    if (name == kNightColorKeys[i]) return i;
  return std::nullopt;
}

// A regular file's text, up to `maxBytes` (false when it is longer and `whole`), never
// through a link; with `mineOnly`, only a file of this user's. errno tells why not.
bool ReadRegularFile(const std::string &path, std::size_t maxBytes, bool whole, bool mineOnly,
                     std::string &text) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOFOLLOW makes a link
  // fail here. The checks then use fstat on the open descriptor, so they concern the very file
  // that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool readable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                  (!mineOnly || status.st_uid == ::geteuid()) &&
                  (!whole || static_cast<std::size_t>(status.st_size) <= maxBytes);
  if (readable) {
    text.resize(std::min(static_cast<std::size_t>(status.st_size), maxBytes));
    std::size_t length = 0;
    while (length < text.size()) {
      const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length += static_cast<std::size_t>(got);
    }
    // A file that shrank after fstat ends the loop early: refused when wanted whole, otherwise cut
    // to the bytes that came.
    readable = !whole || length == text.size();
    text.resize(length);
  }
  ::close(fd);
  // EINVAL stands for "opened, but unfit", set after close so that nothing overwrites it. Load
  // tells it apart from the errno of a failed open.
  if (!readable) errno = EINVAL;
  return readable;
}

bool IsKvgammasTemperature(const std::string &value) {
  // At most five digits reach std::stol, so it can neither throw nor overflow. "4500" passes;
  // "6501", "-100" and "4500K" do not.
  if (value.empty() || value.size() > 5 ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long kelvin = std::stol(value);
  return kelvin >= kLowestKelvin && kelvin <= kHighestKelvin;
}

}  // namespace

std::optional<KwinrcRecord> RecordOfOldKept(std::string_view text,
                                            const std::optional<std::string> &temperatureNow) {
  // Takes the next line off the front of `text`. A last line without its newline counts as none,
  // so a file cut short within the key lines is refused.
  const auto nextLine = [&text]() -> std::optional<std::string_view> {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return line;
  };
  if (nextLine() != kOldKeptHeader) return std::nullopt;
  KwinrcRecord record;
  for (KwinrcRecord::Key &key : record.keys) {
    const std::optional<std::string_view> line = nextLine();
    if (!line) return std::nullopt;
    // "present " is 8 characters: "present Constant" gives "Constant", and "present " alone gives
    // an empty value, which is not the same as a missing key.
    if (line->starts_with("present "))
      key.users = std::string(line->substr(8));
    else if (*line != "absent")
      return std::nullopt;
  }
  // The indexes follow kNightColorKeys: Active, Mode, NightTemperature. Without a fitting
  // temperature the third list stays empty, and KeysToGiveBack then leaves that key alone.
  record.keys[0].ours = {"true"};
  record.keys[1].ours = {"Constant"};
  if (temperatureNow && IsKvgammasTemperature(*temperatureNow))
    record.keys[2].ours = {*temperatureNow};
  return record;
}

void NoteBeforeWrite(KwinrcRecord &record, const NightColorValues &now,
                     const NightColorValues &next) {
  // With ours {"4500"}, now "4500" and next "4000", ours becomes {"4500", "4000"} and the user's
  // value stays. Had the user set "5000" meanwhile, users becomes "5000" and ours {"4000"}. Older
  // values drop out, so ours holds two at most.
  for (std::size_t i = 0; i < kNightColorKeys.size(); ++i) {
    KwinrcRecord::Key &key = record.keys[i];
    std::vector<std::string> ours;
    if (Holds(key.ours, now[i]))
      ours.push_back(*now[i]);
    else
      key.users = now[i];
    if (next[i] && !Holds(ours, next[i])) ours.push_back(*next[i]);
    key.ours = std::move(ours);
  }
}

std::array<bool, kNightColorKeys.size()> KeysToGiveBack(const KwinrcRecord &record,
                                                        const NightColorValues &now) {
  std::array<bool, kNightColorKeys.size()> back{};
  for (std::size_t i = 0; i < kNightColorKeys.size(); ++i)
    back[i] = Holds(record.keys[i].ours, now[i]);
  return back;
}

// Writes for example "Mode user Automatic" and then "Mode ours Constant", a line each. Values go
// in unescaped, so they must hold no newline if ParseRecord is to read them back.
std::string RecordText(const KwinrcRecord &record) {
  std::string text(kHeader);
  text += '\n';
  for (std::size_t i = 0; i < kNightColorKeys.size(); ++i) {
    const KwinrcRecord::Key &key = record.keys[i];
    const std::string name = kNightColorKeys[i];
    text += key.users ? name + " user " + *key.users + "\n" : name + " missing\n";
    for (const std::string &value : key.ours) text += name + " ours " + value + "\n";
  }
  return text;
}

std::optional<KwinrcRecord> ParseRecord(std::string_view text) {
  // The newline is checked too, so that a header going on after the 1, such as "record 12", is not
  // taken for this form.
  if (!text.starts_with(kHeader) || text.substr(kHeader.size(), 1) != "\n") return std::nullopt;
  text.remove_prefix(kHeader.size() + 1);
  KwinrcRecord record;
  std::array<bool, kNightColorKeys.size()> usersSeen{};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t space = line.find(' ');
    const std::optional<std::size_t> index = KeyIndex(line.substr(0, space));
    // This must come before the next substr: without a space, space + 1 wraps to 0 and the whole
    // line would pass as the rest.
    if (!index || space == std::string_view::npos) return std::nullopt;
    const std::string_view rest = line.substr(space + 1);
    KwinrcRecord::Key &key = record.keys[*index];
    if (rest == "missing" || rest.starts_with("user ")) {
      // Two lines about the user's value of one key contradict each other, so the whole text is
      // refused rather than one of them picked.
      if (usersSeen[*index]) return std::nullopt;
      usersSeen[*index] = true;
      if (rest != "missing") key.users = std::string(rest.substr(5));
    } else if (rest.starts_with("ours ")) {
      key.ours.emplace_back(rest.substr(5));
    } else {
      return std::nullopt;
    }
  }
  // Each key needs its "user" or "missing" line, so a bare header is no record. "ours" lines may
  // be absent.
  if (std::find(usersSeen.begin(), usersSeen.end(), false) != usersSeen.end()) return std::nullopt;
  return record;
}

std::string KwinrcRecordFile::Path() {
  const std::string directory = platform::CheckedStateDirectory(problem_);
  return directory.empty() ? std::string() : directory + "/" + kFileName;
}

// `record` is assigned only when kRecord is returned; otherwise the caller's stays as it was.
KwinrcRecordFile::Found KwinrcRecordFile::Load(KwinrcRecord &record,
                                               const std::optional<std::string> &temperatureNow) {
  problem_.clear();
  const std::string path = Path();
  if (path.empty()) return Found::kUnusable;
  std::string text;
  if (!ReadRegularFile(path, kMaxRecordBytes, true, false, text)) {
    // Only ENOENT means that there is no record. Other failures, such as a link at the path, are
    // reported, because taking them for "none" would invite a Save over what is there.
    if (errno == ENOENT) return TakeUpOldKept(record, temperatureNow);
    if (errno != EINVAL) {
      problem_ = path + ": " + std::strerror(errno);
      return Found::kUnusable;
    }
  }
  // A directory or an oversized file arrives here with empty text, which ParseRecord refuses, so
  // it gets the same message as a garbled record.
  const std::optional<KwinrcRecord> parsed = ParseRecord(text);
  if (!parsed) {
    problem_ = path + " is not a record of what kvgamma changed in kwinrc; left for you to look at";
    return Found::kUnusable;
  }
  record = *parsed;
  return Found::kRecord;
}

KwinrcRecordFile::Found KwinrcRecordFile::TakeUpOldKept(
    KwinrcRecord &record, const std::optional<std::string> &temperatureNow) {
  std::string text;
  // The file may be longer than the head that is read, since the header and the three key lines
  // come first. One that cannot be read counts as none.
  if (oldKept_.empty() || !ReadRegularFile(oldKept_, kOldKeptHeadBytes, false, true, text))
    return Found::kNone;
  const std::optional<KwinrcRecord> taken = RecordOfOldKept(text, temperatureNow);
  if (!taken) return Found::kNone;  // not kvgamma's: left alone
  // Saved first: the old file goes only once the record holds what it knew.
  if (!Save(*taken)) return Found::kUnusable;
  ::unlink(oldKept_.c_str());
  record = *taken;
  return Found::kRecord;
}

bool KwinrcRecordFile::Exists() {
  problem_.clear();
  const std::string path = Path();
  struct stat status {};
  // Doubt counts as yes: no usable state directory, or an lstat failing for a reason other than
  // ENOENT, gives true. lstat also counts a link that leads nowhere.
  return path.empty() || ::lstat(path.c_str(), &status) == 0 || errno != ENOENT ||
         (!oldKept_.empty() && ::lstat(oldKept_.c_str(), &status) == 0);
}

bool KwinrcRecordFile::Save(const KwinrcRecord &record) {
  problem_.clear();
  const std::string path = Path();
  if (path.empty()) return false;
  platform::AtomicFile file(path, 0600);
  // Commit runs only after a complete Write, so a failed Write does not replace the earlier
  // record.
  if (file.Write(RecordText(record)) && file.Commit()) return true;
  problem_ = file.error();
  return false;
}

bool KwinrcRecordFile::Remove() {
  problem_.clear();
  const std::string path = Path();
  if (path.empty()) return false;
  // A file already gone counts as removed, so calling this twice succeeds.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  problem_ = "cannot remove " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace kv::kvgamma
