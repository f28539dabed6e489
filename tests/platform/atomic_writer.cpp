// Saves argv[2] as the whole contents of the file argv[1] in two steps: writes the
// temporary file, says "written" on stdout, and renames it over the file only once a
// line or the end of input comes on stdin. A test can kill it in between.
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/atomic_file.h"

int main(int argc, char **argv) {
  ::alarm(60);  // a writer that a broken test forgets still ends
  if (argc != 3) {
    std::cerr << "usage: kv_atomic_writer PATH CONTENTS\n";
    return 2;
  }
  kv::platform::AtomicFile file(argv[1]);
  if (!file.Write(argv[2])) {
    std::cerr << file.error() << '\n';
    return 1;
  }
  std::cout << "written" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  if (!file.Commit()) {
    std::cerr << file.error() << '\n';
    return 1;
  }
  return 0;
}
