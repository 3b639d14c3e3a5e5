// POSIX file descriptors: an owner that closes its descriptor, the one loop
// that writes a whole buffer and the one loop that reads. They report
// failures as errno values and never throw, so that callers which must go on
// (the console, whose terminal may be gone) and callers which report (tables,
// byte files: see error.h) share them. They live in their own namespace,
// posix::, beside the system calls they wrap.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/types.h>

namespace w2d::posix {

// Owns one open descriptor (or none: -1) and closes it when destroyed,
// ignoring errors there; call close() to learn of them.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  // Takes `fd` as returned by ::open; a negative value means none.
  explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { (void)close(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor; returns 0, or the errno of a failing close (the
  // last moment a delayed write error can show, e.g. on a network folder).
  // The descriptor is gone either way: a close interrupted by a signal is not
  // retried, since the number may already belong to another open file.
  // Without a descriptor it does nothing and returns 0.
  int close() noexcept;

 private:
  int fd_ = -1;
};

// Writes every byte of `bytes` to `fd` at its current position. A write
// interrupted by a signal (EINTR) is retried; a write that takes no byte can
// make no progress and counts as a full disk (ENOSPC) rather than being tried
// for ever. Returns 0 when everything was written, otherwise the errno of the
// failing write; the bytes before the failure stay written. Callers that
// report errors pass a non-zero result to fail_errno("cannot write", path, e).
// The console ignores it: when its terminal is gone there is nobody left to
// show anything to, and the run goes on.
[[nodiscard]] int write_all(int fd, std::string_view bytes) noexcept;

// The same at the file offset `offset` (pwrite): the descriptor's position
// does not move.
[[nodiscard]] int write_all_at(int fd, std::string_view bytes, std::uint64_t offset) noexcept;

// The loop of both: `put(data, n, done)` writes up to n bytes from data, which
// lies `done` bytes into `bytes`, and returns what ::write returns. Tests
// drive it with scripted results (interruptions, writes that take nothing).
template <typename Put>
[[nodiscard]] int write_all_with(std::string_view bytes, Put put) noexcept {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = put(bytes.data() + done, bytes.size() - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Reads up to n bytes from `fd` at its current position into `dst`, in one
// read that returns bytes: a read interrupted by a signal (EINTR) is retried,
// and whatever one read returns is taken, so a pipe or terminal gives what it
// holds without waiting for more. Sets `got` to the count read (0 at the end
// of the input, and for n of 0). Returns 0, or the errno of the failing read
// (`got` is then 0). Callers that report errors pass a non-zero result to
// fail_errno("cannot read", path, e); the console takes it as the end of input.
[[nodiscard]] int read_some(int fd, char* dst, std::size_t n, std::size_t& got) noexcept;

// Reads n bytes at the file offset `offset` (pread) into `dst`: short reads go
// on where they stopped and interrupted ones are retried, so fewer than n
// arrive only at the end of the file. Sets `got` to the count read; the
// descriptor's position does not move. Returns 0, or the errno of the failing
// read (`got` then holds the bytes read before it).
[[nodiscard]] int read_full_at(int fd, char* dst, std::size_t n, std::uint64_t offset, std::size_t& got) noexcept;

// The loop of both: `get(done)` reads into the buffer `done` bytes in, up to
// n - done bytes, and returns what ::read returns. With `whole` it reads on
// until n bytes or the end of the input, otherwise it stops after the first
// read that returns bytes. Tests drive it with scripted results.
template <typename Get>
[[nodiscard]] int read_with(std::size_t n, bool whole, std::size_t& got, Get get) noexcept {
  got = 0;
  while (got < n) {
    const ssize_t r = get(got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
    if (!whole) break;
  }
  return 0;
}

}  // namespace w2d::posix
