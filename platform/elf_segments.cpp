/*
 * Checks a library file through a single descriptor: first its type, then, for an ELF file of this
 * process's class, the file ranges of its loadable segments against the size fstat gave. An empty
 * result also covers files that could not be opened or examined.
 */
#include "platform/elf_segments.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace kv::platform::detail {
namespace {

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, void *to, std::size_t size, std::uint64_t offset) {
  auto *bytes = static_cast<unsigned char *>(to);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    // End of file (0) fails like an error, so a partly filled struct is never used.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool SegmentsReachBeyond(int fd, std::uint64_t fileSize) {
  ElfW(Ehdr) header{};
  if (!ReadAt(fd, &header, sizeof header, 0)) return false;
  const unsigned char ownClass = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ownClass ||
      header.e_phentsize != sizeof(ElfW(Phdr)))
    return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    // The ELF header was readable, so a program header that is not counts as cut short.
    if (!ReadAt(fd, &segment, sizeof segment, header.e_phoff + std::uint64_t{i} * sizeof segment))
      return true;
    if (segment.p_type != PT_LOAD) continue;
    // Subtracting avoids a sum that could wrap round: with a 1000-byte file, offset 900 leaves
    // 100, so a p_filesz of 200 reaches beyond. p_memsz is not compared, as its zero-filled tail
    // has no bytes in the file.
    if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset) return true;
  }
  return false;
}

}  // namespace

std::string LibraryFileProblem(const std::string &path) {
  // Not blocking: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat status {};
  std::string problem;
  if (::fstat(fd, &status) == 0) {
    if (!S_ISREG(status.st_mode))
      problem = "not a regular file";
    else if (SegmentsReachBeyond(fd, static_cast<std::uint64_t>(status.st_size)))
      problem = "file is cut short";
  }
  ::close(fd);
  return problem;
}

}  // namespace kv::platform::detail
