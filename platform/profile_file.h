// Profile files: named text values under an application name and a key, kept in an INI
// text file ("[Application]" sections, "Key=Value" lines).
//
// Reading is tolerant: CRLF or LF line ends, a UTF-8 byte-order mark, blank lines,
// comment lines (';' or '#') and lines without '=' are skipped; blanks around names and
// values are ignored; application and key names compare without ASCII letter case.
// A file that cannot be read (a directory, no permission, larger than kMaxProfileBytes,
// holding NUL bytes) cannot be opened, so a later save never replaces what it holds.
// A missing file opens as empty; it is created by the first Close that has writes, with
// mode 0600 less the umask. A file that exists keeps its mode.
//
// Writes are kept in memory until Close, which replaces the whole file at once through
// an atomic file (atomic_file.h): every other section, key, comment and line end of the
// file stays as it was, and a save interrupted at any point leaves the old file or the
// new one, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kv::platform {

inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;

class ProfileFile {
 public:
  // Null when the file exists but cannot be read as a profile (see above).
  static std::unique_ptr<ProfileFile> Open(const std::string &path);
  // The same for a file of another kind that may be larger: up to maxBytes.
  static std::unique_ptr<ProfileFile> Open(const std::string &path, std::size_t maxBytes);

  ~ProfileFile();
  ProfileFile(const ProfileFile &) = delete;
  ProfileFile &operator=(const ProfileFile &) = delete;

  // The key's value read as an integer: leading blanks, an optional sign, then decimal
  // digits up to the first other character; no digits give 0, values beyond the signed
  // 32-bit range are clamped to it. `fallback` when the key is missing.
  std::int32_t QueryInt(std::string_view application, std::string_view key,
                        std::int32_t fallback) const;

  // The key's value, whole; none when the key is missing.
  std::optional<std::string> Value(std::string_view application, std::string_view key) const;

  // Copies the key's value, or `fallback` when the key is missing, into buffer (size
  // bytes with the NUL), cut to fit; a null fallback counts as empty. Returns the length
  // copied. Nothing when size is 0.
  std::size_t QueryString(std::string_view application, std::string_view key, const char *fallback,
                          char *buffer, std::size_t size) const;

  // Sets the key's value (replacing the first line of that key in the application's
  // section, else adding a line to the section, else adding the section at the end).
  // False, and nothing changed, when the value holds a line break or NUL, when a name
  // would read back as something else (line breaks, blanks at its ends, ']' in the
  // application, '=' in the key or a key starting with ';', '#' or '['), or after Close.
  bool WriteString(std::string_view application, std::string_view key, std::string_view value);
  // Removes the key's first line in the application's section; false when there is none,
  // or after Close.
  bool RemoveKey(std::string_view application, std::string_view key);
  // Removes the application's first section when it holds nothing but blank lines; when it
  // ends the file, the blank line before it goes too, as WriteString set a section added at
  // the end apart. False when there is no such section, or it holds anything else.
  bool RemoveEmptyApplication(std::string_view application);

  // Writes the file when something was written since Open. False when that failed; the
  // file on disk is then unchanged. A second Close repeats the first one's answer and
  // touches nothing. Dropping the profile without Close writes nothing.
  bool Close();
  // Why the last Close failed.
  const std::string &error() const { return error_; }

 private:
  struct Content;
  ProfileFile(std::string path, std::unique_ptr<Content> content);

  std::string path_;
  std::unique_ptr<Content> content_;
  std::string error_;
  bool changed_ = false;
  bool closed_ = false;
};

}  // namespace kv::platform
