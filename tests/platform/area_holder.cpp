// Holds the shared area "KvTestArea" for the shared-area tests and obeys one command a
// line on stdin, answering each on stdout:
//   read <word>            -> the word's value
//   write <word> <value>   -> "ok"
//   exit, or end of input  -> lets go of the area and ends
// The first line out, once attached, is "attached shared" or "attached private".
// argv[1], when given, is the size of the area in 32-bit words (default 4).
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/shared_area.h"

namespace {

void FillInitial(void *base) {
  auto *words = static_cast<std::uint32_t *>(base);
  words[0] = 0x1234;
  words[1] = 100;
}

}  // namespace

int main(int argc, char **argv) {
  ::alarm(60);  // a holder that a broken test forgets still ends
  const std::size_t words = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
  kv::platform::SharedArea area =
      kv::platform::AttachSharedArea("KvTestArea", words * sizeof(std::uint32_t), FillInitial);
  auto *data = static_cast<std::uint32_t *>(area.base);
  std::cout << (area.shared ? "attached shared" : "attached private") << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream command(line);
    std::string verb;
    std::size_t word = 0;
    std::uint32_t value = 0;
    command >> verb;
    if (verb == "exit") break;
    if (!(command >> word) || word >= words) {
      std::cout << "error" << std::endl;
    } else if (verb == "read") {
      std::cout << std::atomic_ref(data[word]).load(std::memory_order_relaxed) << std::endl;
    } else if (verb == "write" && command >> value) {
      std::atomic_ref(data[word]).store(value, std::memory_order_relaxed);
      std::cout << "ok" << std::endl;
    } else {
      std::cout << "error" << std::endl;
    }
  }
  kv::platform::DetachSharedArea(area);
  return 0;
}
