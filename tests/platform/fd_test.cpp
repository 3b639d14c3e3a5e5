// The descriptor owner, the whole-buffer writes and the reads: short writes
// and reads go on, interruptions are retried, and a write that takes nothing
// or a call that fails ends with an errno instead of looping or throwing.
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

// Plays a scripted system call: each call returns the next result, a byte
// count or -errno (as -1 with errno set), and records where it started.
class Script {
 public:
  explicit Script(const std::vector<ssize_t>& results) : results_(results) {}
  ssize_t call(std::size_t done) {
    starts.push_back(done);
    const ssize_t r = results_.at(starts.size() - 1);
    if (r >= 0) return r;
    errno = static_cast<int>(-r);
    return -1;
  }
  std::vector<std::size_t> starts;  // `done` of each call

 private:
  const std::vector<ssize_t>& results_;
};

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
    Script script(c.results);
    const int got = write_all_with(bytes, [&](const char* p, std::size_t n, std::size_t done) {
      EXPECT_EQ(p, bytes.data() + done);
      EXPECT_EQ(n, bytes.size() - done);
      return script.call(done);
    });
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(script.starts, c.starts);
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

// What each call of the read function returns: a byte count, or -errno.
struct ReadCase {
  const char* name;
  bool whole;
  std::vector<ssize_t> results;
  int expected;                     // what read_with returns
  std::size_t got;                  // the count it reports
  std::vector<std::size_t> starts;  // `done` of each call
};

TEST(ReadLoop, RetriesInterruptionsAndStopsAtTheEndOrTheFirstFailure) {
  const ReadCase cases[] = {
      {"whole: all at once", true, {10}, 0, 10, {0}},
      {"whole: short reads go on where they stopped", true, {3, 2, 5}, 0, 10, {0, 3, 5}},
      {"whole: an interrupted read is tried again", true, {4, -EINTR, -EINTR, 6}, 0, 10, {0, 4, 4, 4}},
      {"whole: the end of the file gives fewer bytes", true, {4, 0}, 0, 4, {0, 4}},
      {"whole: an empty file", true, {0}, 0, 0, {0}},
      {"whole: a failing read ends it with its errno", true, {-EIO}, EIO, 0, {0}},
      {"whole: a failure keeps the count read before it", true, {7, -EIO}, EIO, 7, {0, 7}},
      {"one: what the first read gives is taken", false, {3, 7}, 0, 3, {0}},
      {"one: an interrupted read is tried again", false, {-EINTR, -EINTR, 3}, 0, 3, {0, 0, 0}},
      {"one: the end of the input", false, {0}, 0, 0, {0}},
      {"one: a failing read", false, {-EBADF}, EBADF, 0, {0}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.results);
    std::size_t got = 99;
    const int result = read_with(10, c.whole, got, [&](std::size_t done) { return script.call(done); });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(script.starts, c.starts);
  }
  for (const bool whole : {true, false}) {
    std::size_t got = 99;
    EXPECT_EQ(read_with(0, whole, got, [](std::size_t) -> ssize_t {
                ADD_FAILURE() << "nothing to read, no call";
                return -1;
              }),
              0);
    EXPECT_EQ(got, 0u);
  }
}

TEST(ReadLoop, ReadsAtAnOffsetWithoutMovingAndAPipeGivesWhatItHolds) {
  TempDir dir;
  {
    UniqueFd out(::open("in", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(out);
    ASSERT_EQ(write_all(out.get(), "0123456789"), 0);
  }
  UniqueFd in(::open("in", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(in);
  char buf[16] = {};
  std::size_t got = 0;
  EXPECT_EQ(read_full_at(in.get(), buf, 4, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "3456");
  EXPECT_EQ(read_full_at(in.get(), buf, sizeof buf, 6, got), 0);
  EXPECT_EQ(std::string(buf, got), "6789");
  EXPECT_EQ(read_full_at(in.get(), buf, 4, 20, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(read_some(in.get(), buf, 2, got), 0);
  EXPECT_EQ(std::string(buf, got), "01");
  EXPECT_EQ(read_some(in.get(), buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "23456789");
  EXPECT_EQ(read_some(in.get(), buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 0u);

  // A pipe whose writer is still open: the bytes it holds come at once.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd reader(ends[0]), writer(ends[1]);
  ASSERT_EQ(write_all(writer.get(), "abc"), 0);
  EXPECT_EQ(read_some(reader.get(), buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "abc");
  EXPECT_EQ(read_full_at(reader.get(), buf, sizeof buf, 0, got), ESPIPE);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(read_some(writer.get(), buf, sizeof buf, got), EBADF);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(writer.close(), 0);
  EXPECT_EQ(read_some(reader.get(), buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 0u);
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
