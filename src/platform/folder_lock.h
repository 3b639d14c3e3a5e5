// One run per working folder: the run holds an exclusive lock on the folder
// itself (flock on a descriptor of the folder, so no file appears in it) from
// its start to the end of the process.
#pragma once

#include <string>

#include "platform/fd.h"

namespace w2d {

class FolderLock {
 public:
  // Takes the lock on `folder`. Throws Error "<folder>: another run is
  // working in this folder" (the folder's absolute path when it is ".")
  // when another process holds it. A folder that cannot be opened or a file
  // system that cannot lock folders (some network file systems) leaves the
  // run without the lock, as before there was one, rather than refusing it.
  explicit FolderLock(const std::string& folder);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Whether this process holds the lock.
  bool held() const { return static_cast<bool>(fd_); }

 private:
  posix::UniqueFd fd_;
};

}  // namespace w2d
