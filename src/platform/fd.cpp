// The descriptor owner, the whole-buffer writes over ::write and ::pwrite,
// and the reads over ::read and ::pread.
#include "platform/fd.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace w2d::posix {

// A self-move is skipped, since closing first would lose the very descriptor about to be taken;
// otherwise the old one is closed, its error ignored.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::close() noexcept {
  if (fd_ < 0) return 0;
  // Releasing before ::close leaves fd_ at -1 even when close fails, so the descriptor counts as
  // gone either way.
  const int fd = release();
  return ::close(fd) == 0 ? 0 : errno;
}

int write_all(int fd, std::string_view bytes) noexcept {
  return write_all_with(bytes, [fd](const char* p, std::size_t n, std::size_t) { return ::write(fd, p, n); });
}

int write_all_at(int fd, std::string_view bytes, std::uint64_t offset) noexcept {
  return write_all_with(bytes, [fd, offset](const char* p, std::size_t n, std::size_t done) {
    // Adding done makes a short pwrite go on right after the bytes already written: offset 100
    // with 30 done writes at 130.
    return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
  });
}

int read_some(int fd, char* dst, std::size_t n, std::size_t& got) noexcept {
  return read_with(n, false, got, [fd, dst, n](std::size_t done) { return ::read(fd, dst + done, n - done); });
}

int read_full_at(int fd, char* dst, std::size_t n, std::uint64_t offset, std::size_t& got) noexcept {
  return read_with(n, true, got, [fd, dst, n, offset](std::size_t done) {
    return ::pread(fd, dst + done, n - done, static_cast<off_t>(offset + done));
  });
}

}  // namespace w2d::posix
