// Writes that fail without a signal ending the run: a file-size limit
// (ulimit -f) is an error naming the file, like a full disk, after which a
// run without the limit gives a clean run's folder; standard output that
// cannot be written (a full device, a pipe whose reader has gone) stops
// nothing: the folder is a clean run's, and the run ends with one line on
// standard error and exit status 1. The program runs with the signals of
// such writes at their default action, as a shell starts it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/folder_snapshot.h"
#include "support/test_support.h"

namespace w2d {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Where the program's standard output goes.
enum class Output {
  kNull,        // /dev/null
  kFull,        // /dev/full: every write fails with ENOSPC
  kClosedPipe,  // a pipe whose reader closes it after the first line ("| head -1")
};

// How a run ended: its exit status (minus the signal that ended it) and what
// it wrote to standard error.
struct Ended {
  int status = -1000;
  std::string err;
};

// A descriptor closed when dropped.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

void make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  read_end.fd = fds[0];
  write_end.fd = fds[1];
}

std::string read_to_end(int fd) {
  std::string all;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buf, static_cast<std::size_t>(n));
  }
}

// Runs the program in `folder` on the keys "a" (at its first prompt) and "q",
// standard output as `output` and, with a `file_limit` in bytes, every write
// to a file past it failing (RLIMIT_FSIZE).
Ended run_in(const fs::path& folder, Output output, std::uint64_t file_limit = 0) {
  Ended ended;
  Fd keys_read, keys_write, out_read, out_write, err_read, err_write;
  make_pipe(keys_read, keys_write);
  make_pipe(err_read, err_write);
  if (output == Output::kClosedPipe) make_pipe(out_read, out_write);
  if (::testing::Test::HasFatalFailure()) return ended;
  const char* device = output == Output::kFull ? "/dev/full" : "/dev/null";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = out_write.fd >= 0 ? out_write.fd : ::open(device, O_WRONLY | O_CLOEXEC);
    if (out < 0 || ::dup2(keys_read.fd, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err_write.fd, 2) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      ::_exit(126);
    }
    // As a shell starts it: the signals of failing writes at their default.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (file_limit != 0) {
      const rlimit limit{file_limit, file_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    const char* argv[] = {WOS2DBF_BINARY, nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  EXPECT_GT(pid, 0);
  keys_read.close();
  out_write.close();
  err_write.close();
  if (output == Output::kClosedPipe) {
    // The first line, written before the first prompt waits for its key;
    // then the reader goes, and only then the keys come.
    std::string first;
    char c = 0;
    while (first.find('\n') == std::string::npos && ::read(out_read.fd, &c, 1) == 1) first += c;
    out_read.close();
  }
  EXPECT_EQ(::write(keys_write.fd, "aq", 2), 2);
  keys_write.close();
  ended.err = read_to_end(err_read.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ended;
  }
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return ended;
}

struct Case {
  std::string name;
  Output output;
  std::uint64_t file_limit;
  std::string err;  // the one line on standard error
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FailedWrites : public ::testing::TestWithParam<Case> {};

TEST_P(FailedWrites, EndWithOneLineAndLoseNothing) {
  const Case& c = GetParam();
  TempDir dir;
  test::demo_inputs("clean");
  const Ended clean = run_in("clean", Output::kNull);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const test::Snapshot want = test::snapshot("clean");

  test::demo_inputs("run");
  const Ended got = run_in("run", c.output, c.file_limit);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, c.err);
  if (c.file_limit != 0) {
    // Without the limit, the run puts right what the cut-short one left.
    const Ended again = run_in("run", Output::kNull);
    EXPECT_EQ(again.status, 0) << again.err;
  }
  EXPECT_EQ(test::differences(test::snapshot("run"), want), "");
}

// data2.txt (5590 bytes) is the first output written, data.dbf (40544 bytes)
// the first to pass a limit that data2.txt stays within.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedWrites,
    ::testing::Values(Case{"FileSizeLimitInTheFirstOutput", Output::kNull, 1000,
                           "wos2dbf: cannot write data2.txt: File too large\n"},
                      Case{"FileSizeLimitInALaterOutput", Output::kNull, 6000,
                           "wos2dbf: cannot write data.dbf: File too large\n"},
                      Case{"FullStandardOutput", Output::kFull, 0,
                           "wos2dbf: cannot write standard output: No space left on device\n"},
                      Case{"StandardOutputWhoseReaderHasGone", Output::kClosedPipe, 0,
                           "wos2dbf: cannot write standard output: Broken pipe\n"}),
    [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace w2d
