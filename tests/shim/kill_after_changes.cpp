// Preloaded (LD_PRELOAD) into the program by the tests of interrupted runs:
// ends the process with SIGKILL right after its N-th change to a file, N
// taken from the environment variable W2D_KILL_AFTER_CHANGES (unset or 0:
// never). A change is a write or positioned write, a truncation, an open that
// may create a file, or a successful unlink; writes to standard input, output
// and error do not count. The program itself has no hook for this.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

namespace {

long long limit() {
  static const long long n = [] {
    const char* v = std::getenv("W2D_KILL_AFTER_CHANGES");
    return v == nullptr ? 0LL : std::atoll(v);
  }();
  return n;
}

void changed() {
  static long long changes = 0;
  if (limit() > 0 && ++changes >= limit()) ::raise(SIGKILL);
}

// The next definition of `name`: the C library's (or a sanitizer's, which
// passes the call on to the C library).
template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

template <typename F>
int open_with(F real, const char* path, int flags, std::va_list args) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) mode = va_arg(args, mode_t);
  const int fd = real(path, flags, mode);
  if (fd >= 0 && (flags & O_CREAT) != 0) changed();
  return fd;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t r = real(fd, buf, n);
  if (fd > 2) changed();
  return r;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const ssize_t r = real(fd, buf, n, offset);
  if (fd > 2) changed();
  return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t offset) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  const ssize_t r = real(fd, buf, n, offset);
  if (fd > 2) changed();
  return r;
}

int ftruncate(int fd, off_t length) {
  static const auto real = next<int (*)(int, off_t)>("ftruncate");
  const int r = real(fd, length);
  changed();
  return r;
}

int ftruncate64(int fd, off64_t length) {
  static const auto real = next<int (*)(int, off64_t)>("ftruncate64");
  const int r = real(fd, length);
  changed();
  return r;
}

int open(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  std::va_list args;
  va_start(args, flags);
  const int fd = open_with(real, path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  std::va_list args;
  va_start(args, flags);
  const int fd = open_with(real, path, flags, args);
  va_end(args);
  return fd;
}

int unlink(const char* path) {
  static const auto real = next<int (*)(const char*)>("unlink");
  const int r = real(path);
  if (r == 0) changed();
  return r;
}

}  // extern "C"
