/*
 * Tells a service manager, over the datagram socket that NOTIFY_SOCKET names, that this process is
 * ready. Without that variable there is nobody to tell, which counts as success.
 */
#include "platform/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kv::platform {

bool NotifyServiceReady() {
  const char *socketName = std::getenv("NOTIFY_SOCKET");
  if (socketName == nullptr || *socketName == '\0') return true;
  const std::string_view name = socketName;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path, or an abstract name written with a leading '@'.
  if ((name.front() != '/' && name.front() != '@') || name.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, name.data(), name.size());
  // An abstract name begins with a NUL byte where the variable has '@', so its length stays the
  // same.
  if (name.front() == '@') address.sun_path[0] = '\0';
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  constexpr std::string_view kReady = "READY=1";
  // Ends with the name: for an abstract socket the kernel counts trailing zero bytes as part of
  // it.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  const bool sent = ::sendto(fd, kReady.data(), kReady.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr *>(&address),
                             length) == static_cast<ssize_t>(kReady.size());
  ::close(fd);
  return sent;
}

}  // namespace kv::platform
