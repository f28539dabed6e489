// The user's kwinrc as KConfig writes it: under KConfig's own lock ("<file>.lock", the
// form of QLockFile), through a symbolic link the user made in their own folder (as
// dotfile managers do; KConfig writes the file behind it), never over a file the user
// made read-only or one that is not theirs, and of any size KConfig would read.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "kvgamma/kwinrc_record.h"
#include "platform/profile_file.h"

namespace kv::kvgamma {

// $XDG_CONFIG_HOME/kwinrc when XDG_CONFIG_HOME is absolute, else $HOME/.config/kwinrc.
std::string KwinrcPath();

// KConfig reads a file of any size; this bound keeps only a runaway file out of memory.
inline constexpr std::size_t kMaxKwinrcBytes = std::size_t{16} << 20;

// The file that stands at `path`: the path itself, or the file a symbolic link there leads
// to when the link is the user's, in a folder of theirs, and leads to a file of theirs in
// a folder closed to other users' writes. Empty, with why in `problem`, when it will not do.
std::string FileBehind(const std::string &path, std::string &problem);

// One change of the [NightColor] keys: the lock is taken and the file read when it is
// made, the file replaced at Commit, the lock given up when it goes.
class KwinrcEdit {
 public:
  // Waits for KConfig's lock up to `lockWait`; a lock whose holder on this host is gone, or
  // one older than KConfig's 20 s, is stale and taken over, as KConfig does (a home shared
  // between machines holds locks of holders on other hosts, which cannot be asked).
  KwinrcEdit(const std::string &path, std::chrono::milliseconds lockWait);
  ~KwinrcEdit();
  KwinrcEdit(const KwinrcEdit &) = delete;
  KwinrcEdit &operator=(const KwinrcEdit &) = delete;

  // Empty when the file is locked and read; else why not, in a few words.
  const std::string &problem() const { return problem_; }
  // The user keeps the file from kvgamma's writes (read-only, not theirs, too large): it is
  // left as it is, not waited for.
  bool leftAlone() const { return leftAlone_; }

  NightColorValues values() const;
  // Sets the key (kNightColorKeys' index) to the value, or removes it for none, and the
  // group with its last key.
  void Set(std::size_t key, const std::optional<std::string> &value);
  // Replaces the file when something changed; false with problem() set.
  bool Commit();

 private:
  std::string file_;
  std::string lockPath_;
  bool locked_ = false;
  std::unique_ptr<platform::ProfileFile> profile_;
  std::string problem_;
  bool leftAlone_ = false;
};

}  // namespace kv::kvgamma
