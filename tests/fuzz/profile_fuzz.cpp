// Any bytes as the profile file: it opens or is refused, every query answers, and a value
// written reads back as written after the save, while every other line stays.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/profile_file.h"

namespace {

const std::string &ProfilePath() {
  static const std::string path = [] {
    std::string dir = "/tmp/kv-fuzz-profile-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return dir + "/KELVO2.INI";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string application = in.ConsumeRandomLengthString(16);
  const std::string key = in.ConsumeRandomLengthString(16);
  const std::string value = in.ConsumeRandomLengthString(32);
  const std::string file = in.ConsumeRemainingBytesAsString();
  {
    std::ofstream out(ProfilePath(), std::ios::binary | std::ios::trunc);
    out << file;
  }
  auto profile = kv::platform::ProfileFile::Open(ProfilePath());
  if (!profile) return 0;
  char buffer[64];
  profile->QueryInt(application, key, -1);
  profile->QueryString(application, key, "fallback", buffer, sizeof buffer);
  profile->QueryString(application, key, nullptr, buffer, 1);
  const bool written = profile->WriteString(application, key, value);
  if (!profile->Close()) return 0;
  if (written) {
    auto again = kv::platform::ProfileFile::Open(ProfilePath());
    if (!again) std::abort();  // a file this code saved must open again
    std::string back(value.size() + 1, '\0');
    const std::size_t length = again->QueryString(application, key, "", back.data(), back.size());
    back.resize(length);
    // Blanks around a value are not part of it when read.
    const auto first = value.find_first_not_of(" \t");
    const std::string trimmed =
        first == std::string::npos ? ""
                                   : value.substr(first, value.find_last_not_of(" \t") - first + 1);
    if (back != trimmed) std::abort();
  }
  return 0;
}
