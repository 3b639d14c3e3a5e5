// Buffered raw byte files over POSIX descriptors.
#include "platform/bytefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/fd.h"

namespace w2d {

using posix::UniqueFd;
using posix::write_all;

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

namespace {

// Whether another program holds the file `path` locked for its own use, as
// an open table that is written is held (an exclusive lock). A reader's shared
// lock does not count: replacing the name leaves the reader its file. Only a
// regular file is looked at, through no link and never waiting: a link, a
// pipe or a device is nobody's table, and opening a pipe or a device could
// block or act on it. When the file cannot be opened to find out (no read
// permission), it counts as free.
bool held_by_another(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

void remove_file(const std::string& path) {
  // A file that another program holds locked (an open table) is left alone,
  // as systems do that cannot delete an open file: unlinking it would take
  // the file away from under that program and lose what it writes.
  if (!held_by_another(path)) ::unlink(path.c_str());
}

UniqueFd create_new_file(const std::string& path, int access) {
  // Whatever stands at the name, except a folder, is removed and the file is
  // created exclusively without following a link: nothing is written through
  // a link or into a pipe or device (opening a pipe for writing would wait
  // for a reader for ever), and only a file of our own appears, in this folder.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail_errno("cannot create", path, EISDIR);
    if (held_by_another(path)) fail_file(path, "in use by another program");
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail_errno("cannot create", path, errno);
  }
  UniqueFd fd(::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) fail_errno("cannot create", path, errno);
  return fd;
}

ByteReader::ByteReader(const std::string& path, std::size_t buffer_size)
    : path_(path), size_(std::max<std::size_t>(buffer_size, 1)), buf_(new char[size_]) {
  fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_) fail_errno("cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd_.get(), &st) == 0 && S_ISDIR(st.st_mode)) fail_errno("cannot read", path, EISDIR);
}

bool ByteReader::refill() {
  if (at_end_) return false;
  pos_ = end_ = 0;
  std::size_t got = 0;
  if (const int err = posix::read_some(fd_.get(), buf_.get(), size_, got); err != 0) {
    fail_errno("cannot read", path_, err);
  }
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  end_ = got;
  return true;
}

bool ByteReader::read_ahead() { return pos_ < end_ || refill(); }

std::size_t ByteReader::read(char* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && !refill()) break;
    std::size_t take = std::min(n - done, end_ - pos_);
    std::memcpy(dst + done, buf_.get() + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

ByteWriter::ByteWriter(const std::string& path, std::size_t buffer_size)
    : path_(path), size_(std::max<std::size_t>(buffer_size, 1)), buf_(new char[size_]) {
  fd_ = create_new_file(path, O_WRONLY);
}

// Destructors run during unwinding of another error: the first report wins.
ByteWriter::~ByteWriter() {
  if (fd_) (void)drain();
}

int ByteWriter::drain() noexcept {
  const int err = write_all(fd_.get(), std::string_view(buf_.get(), used_));
  used_ = 0;
  return err;
}

void ByteWriter::flush() {
  if (const int err = drain(); err != 0) fail_errno("cannot write", path_, err);
}

void ByteWriter::write(std::string_view bytes) {
  if (bytes.size() >= size_) {
    flush();
    if (const int err = write_all(fd_.get(), bytes); err != 0) fail_errno("cannot write", path_, err);
    return;
  }
  if (used_ + bytes.size() > size_) flush();
  std::memcpy(buf_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void ByteWriter::write(char byte) {
  if (used_ == size_) flush();
  buf_[used_++] = byte;
}

void ByteWriter::close() {
  if (!fd_) return;
  const int write_error = drain();
  const int close_error = fd_.close();
  if (write_error != 0) fail_errno("cannot write", path_, write_error);
  if (close_error != 0) fail_errno("cannot write", path_, close_error);
}

}  // namespace w2d
