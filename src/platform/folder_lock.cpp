// The working folder's lock: flock on an O_RDONLY|O_DIRECTORY descriptor.
#include "platform/folder_lock.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/error.h"

namespace w2d {

namespace {

// The folder as the user knows it: "." spelled out as the absolute path.
std::string shown_name(const std::string& folder) {
  if (folder != ".") return folder;
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : folder;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) {
  posix::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) fail_file(shown_name(folder), "another run is working in this folder");
    return;
  }
  fd_ = std::move(fd);
}

}  // namespace w2d
