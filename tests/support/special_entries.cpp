/*
 * Creates a FIFO, a Unix socket or a character device at `path`. It returns 0, or the errno of the
 * step that failed: ENAMETOOLONG for a socket path too long, EINVAL for an unknown kind.
 */
#include "support/special_entries.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace w2d::test {

int make_special_entry(Special kind, const std::string& path) {
  switch (kind) {
    case Special::kFifo:
      return ::mkfifo(path.c_str(), 0644) == 0 ? 0 : errno;
    case Special::kSocket: {
      sockaddr_un addr{};
      // sun_path must also hold the terminating NUL, hence >=.
      if (path.size() >= sizeof addr.sun_path) return ENAMETOOLONG;
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (sock < 0) return errno;
      const int bound = ::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
      // errno is saved before close, which could overwrite it. After close, the bound socket's
      // name stays in the folder.
      const int bind_errno = errno;
      ::close(sock);
      return bound == 0 ? 0 : bind_errno;
    }
    case Special::kCharacterDevice: {
      struct stat null {};
      if (::stat("/dev/null", &null) != 0) return errno;
      // The device takes /dev/null's device number. Without the privilege to make devices, mknod
      // fails and its errno is returned.
      return ::mknod(path.c_str(), S_IFCHR | 0666, null.st_rdev) == 0 ? 0 : errno;
    }
  }
  return EINVAL;
}

}  // namespace w2d::test
