// Replacing a file's whole contents at once: the new contents go into a temporary file
// in the same directory, which is flushed to disk and then renamed over the old file.
// A process that dies at any point leaves the old file or the new one whole; at worst a
// temporary file is left beside it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kv::platform {

class AtomicFile {
 public:
  enum class Lasting {
    kThroughPowerLoss,  // flushed to disk before and after the rename
    kThroughCrashes,    // not flushed: whole after the writer dies, not after the machine does
  };

  // Names the file to replace; nothing is created yet. A file that does not exist yet is
  // created with newFileMode less the umask.
  explicit AtomicFile(std::string path, mode_t newFileMode = 0666,
                      Lasting lasting = Lasting::kThroughPowerLoss);
  ~AtomicFile();  // removes a temporary file that was not committed
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Creates the temporary file and writes and flushes the contents into it, with the
  // old file's permission bits (or newFileMode less the umask for a new file). False on
  // failure, with the reason in error(). Writing again replaces the earlier temporary file.
  bool Write(std::string_view contents);
  // Renames the temporary file over the path and flushes the directory (a directory that
  // cannot be flushed does not fail the commit: the file is replaced by then). False on
  // failure, with the reason in error(); the old file is then untouched.
  bool Commit();

  const std::string &error() const { return error_; }

 private:
  std::string path_;
  mode_t newFileMode_;
  Lasting lasting_;
  std::string temporaryPath_;
  std::string error_;
};

// Writes all of `bytes` to fd, through interrupted and partial writes; false with errno
// set when a write fails or makes no progress.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace kv::platform
