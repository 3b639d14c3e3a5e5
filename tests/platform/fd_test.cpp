// The descriptor owner and the whole-buffer writes: short writes go on,
// interruptions are retried, and a write that takes nothing or fails ends
// the write with an errno instead of looping or throwing.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/fd.h"
#include "support/test_support.h"

namespace w2d::posix {
namespace {

using test::read_file;
using test::TempDir;

// While it lives, no file grows past `bytes`: a write beyond fails with EFBIG
// (SIGXFSZ ignored), as writes do on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*handler_)(int);
  rlimit old_{};
};

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// What each call of the write function returns: a byte count, or -errno.
struct ScriptCase {
  const char* name;
  std::vector<ssize_t> results;
  int expected;                    // what write_all_with returns
  std::vector<std::size_t> starts;  // `done` of each call
};

TEST(WriteAll, GoesOnAfterShortWritesAndStopsAtTheFirstFailure) {
  const std::string bytes = "0123456789";
  const ScriptCase cases[] = {
      {"all at once", {10}, 0, {0}},
      {"short writes go on where they stopped", {3, 2, 5}, 0, {0, 3, 5}},
      {"an interrupted write is tried again", {4, -EINTR, -EINTR, 6}, 0, {0, 4, 4, 4}},
      {"a write that takes nothing counts as a full disk", {4, 0, 6}, ENOSPC, {0, 4}},
      {"a failing write ends it with its errno", {-EIO, 10}, EIO, {0}},
      {"a full disk after part of the bytes", {7, -ENOSPC}, ENOSPC, {0, 7}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> starts;
    std::size_t call = 0;
    const int got = write_all_with(bytes, [&](const char* p, std::size_t n, std::size_t done) -> ssize_t {
      EXPECT_EQ(p, bytes.data() + done);
      EXPECT_EQ(n, bytes.size() - done);
      starts.push_back(done);
      const ssize_t r = c.results.at(call++);
      if (r >= 0) return r;
      errno = static_cast<int>(-r);
      return -1;
    });
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(starts, c.starts);
  }
  EXPECT_EQ(write_all_with("", [](const char*, std::size_t, std::size_t) -> ssize_t {
              ADD_FAILURE() << "nothing to write, no call";
              return -1;
            }),
            0);
}

TEST(WriteAll, ReportsAFullDiskAndKeepsWhatWasWritten) {
  TempDir dir;
  {
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    EXPECT_EQ(write_all(full.get(), "abc"), ENOSPC);
    EXPECT_EQ(write_all_at(full.get(), "abc", 5), ENOSPC);
    EXPECT_EQ(write_all(full.get(), ""), 0);
  }
  UniqueFd fd(::open("out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd);
  const std::string bytes(1500, 'x');
  {
    FileSizeLimit limit(1000);
    EXPECT_EQ(write_all(fd.get(), bytes), EFBIG);
    EXPECT_EQ(write_all_at(fd.get(), "yy", 999), EFBIG);
  }
  EXPECT_EQ(fd.close(), 0);
  EXPECT_EQ(read_file("out"), std::string(999, 'x') + "y");
}

TEST(WriteAll, AtAnOffsetLeavesThePositionAlone) {
  TempDir dir;
  UniqueFd fd(::open("out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd);
  EXPECT_EQ(write_all(fd.get(), "abc"), 0);
  EXPECT_EQ(write_all_at(fd.get(), "XY", 8), 0);
  EXPECT_EQ(write_all(fd.get(), "def"), 0);
  EXPECT_EQ(fd.close(), 0);
  EXPECT_EQ(read_file("out"), std::string("abcdef\0\0XY", 10));
}

TEST(UniqueFd, ClosesWhatItOwnsOnceAndReportsAFailingClose) {
  TempDir dir;
  int raw = -1;
  {
    UniqueFd a(::open(".", O_RDONLY | O_CLOEXEC));
    raw = a.get();
    ASSERT_TRUE(is_open(raw));
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    UniqueFd c;
    c = std::move(b);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));

  UniqueFd kept(::open(".", O_RDONLY | O_CLOEXEC));
  raw = kept.release();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(is_open(raw));
  EXPECT_EQ(kept.close(), 0);

  // Closed behind the owner's back: its own close fails, and says why.
  UniqueFd owner(raw);
  ASSERT_EQ(::close(raw), 0);
  EXPECT_EQ(owner.close(), EBADF);
  EXPECT_FALSE(owner);
  EXPECT_EQ(owner.close(), 0);

  EXPECT_FALSE(UniqueFd(-1));
}

}  // namespace
}  // namespace w2d::posix
