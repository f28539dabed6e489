// What kvgamma changed in the user's kwinrc, kept where it outlives a reboot (the state
// directory, not the runtime directory that a log-out empties): for each of the three
// [NightColor] keys it sets, the user's own value (or that the key was missing) and the
// values kvgamma may have left in the file. Giving back puts the user's value back only
// where the file still holds one of kvgamma's, so a change made by anyone else since
// (System Settings, a text editor) is never undone.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::kvgamma {

inline constexpr char kNightColorGroup[] = "NightColor";
inline constexpr std::array<const char *, 3> kNightColorKeys = {"Active", "Mode",
                                                                "NightTemperature"};

// Each key's value as kwinrc holds it, in the order of kNightColorKeys; none where the
// key is missing.
using NightColorValues = std::array<std::optional<std::string>, kNightColorKeys.size()>;

struct KwinrcRecord {
  struct Key {
    std::optional<std::string> users;  // the user's own value; none: the key was missing
    std::vector<std::string> ours;     // what kvgamma wrote last and is about to write

    bool operator==(const Key &) const = default;
  };
  std::array<Key, kNightColorKeys.size()> keys;

  bool operator==(const KwinrcRecord &) const = default;
};

// Before kvgamma writes `next` where kwinrc holds `now`: a value that is none of
// kvgamma's is the user's (also one they set since kvgamma's last write), and both the
// value there and the one to come are kvgamma's until the write is done, so that a
// kvgamma killed in between leaves nothing the record does not know.
void NoteBeforeWrite(KwinrcRecord &record, const NightColorValues &now,
                     const NightColorValues &next);

// The keys whose value in kwinrc (`now`) is one kvgamma left there: those alone go back.
std::array<bool, kNightColorKeys.size()> KeysToGiveBack(const KwinrcRecord &record,
                                                        const NightColorValues &now);

// The record as its file holds it, and read back from that; none when the text is not a
// record (never taken for an empty one).
std::string RecordText(const KwinrcRecord &record);
std::optional<KwinrcRecord> ParseRecord(std::string_view text);

// Where kvgamma kept the user's [NightColor] before it kept a record: in the runtime
// directory, the three keys and the whole file. A kvgamma of that kind killed before an
// upgrade leaves it behind.
inline constexpr char kOldKeptName[] = "kvgamma-kde-kwinrc.kept";

// The record that an old kept file's text stands for ("kvgamma-kwinrc 1", then "present
// <value>" or "absent" for each key, then the whole file, which is never written back):
// the user's values as it holds them, and as kvgamma's what that kvgamma wrote, "true",
// "Constant" and the temperature kwinrc holds now (`temperatureNow`) when it is one
// kvgamma writes. None when the text is not such a file.
std::optional<KwinrcRecord> RecordOfOldKept(std::string_view text,
                                            const std::optional<std::string> &temperatureNow);

// The record's file in the state directory. Read and written only under kwinrc's lock, so
// that the kvgammas of two sessions of one user never overwrite each other's.
class KwinrcRecordFile {
 public:
  // `oldKept`: the path of an old kept file (kOldKeptName in the checked runtime
  // directory) to take up when there is no record; empty: none.
  explicit KwinrcRecordFile(std::string oldKept = {}) : oldKept_(std::move(oldKept)) {}

  enum class Found { kNone, kRecord, kUnusable };
  // Reads the file into `record`; kUnusable, with problem() saying why, when it cannot be
  // read or is not a record: it is then left for the user to look at, never overwritten.
  // Without a record, an old kept file (a regular file of this user's whose header is
  // right) becomes the record, saved before the old file is removed; `temperatureNow` is
  // kwinrc's NightTemperature now.
  Found Load(KwinrcRecord &record, const std::optional<std::string> &temperatureNow = {});
  // Whether a record, or an old kept file, may be there: false only when neither is.
  bool Exists();
  // Replaces the file, flushed to disk before it counts; false with problem() set.
  bool Save(const KwinrcRecord &record);
  // Removes the file: everything is given back. False with problem() set.
  bool Remove();

  // "<state directory>/kvgamma-kwinrc.record", or empty with problem() set.
  std::string Path();
  const std::string &problem() const { return problem_; }

 private:
  Found TakeUpOldKept(KwinrcRecord &record, const std::optional<std::string> &temperatureNow);

  std::string oldKept_;
  std::string problem_;
};

}  // namespace kv::kvgamma
