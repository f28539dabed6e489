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

// The record's file in the state directory.
class KwinrcRecordFile {
 public:
  enum class Found { kNone, kRecord, kUnusable };
  // Reads the file into `record`; kUnusable, with problem() saying why, when it cannot be
  // read or is not a record: it is then left for the user to look at, never overwritten.
  Found Load(KwinrcRecord &record);
  // Replaces the file, flushed to disk before it counts; false with problem() set.
  bool Save(const KwinrcRecord &record);
  // Removes the file: everything is given back. False with problem() set.
  bool Remove();

  // "<state directory>/kvgamma-kwinrc.record", or empty with problem() set.
  std::string Path();
  const std::string &problem() const { return problem_; }

 private:
  std::string problem_;
};

}  // namespace kv::kvgamma
