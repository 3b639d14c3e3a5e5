// Line files: the break before each line (LF or CR LF), raw bytes, nothing
// added at close, and every failure reported as an Error naming the file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "platform/linefile.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

struct LinesCase {
  const char* name;
  LineFile::Breaks breaks;
  std::vector<std::string> lines;
  std::string bytes;
};

TEST(LineFile, WritesEachBreakBeforeItsLine) {
  const std::string big(100 * 1024, 'b');  // longer than the buffer
  const LinesCase cases[] = {
      {"no line: an empty file", LineFile::Breaks::kLf, {}, ""},
      {"one empty line: one break", LineFile::Breaks::kLf, {""}, "\n"},
      {"LF before each line, none after the last", LineFile::Breaks::kLf, {"*Vertices 2", "0", "17"},
       "\n*Vertices 2\n0\n17"},
      {"an empty last line ends the file with its break", LineFile::Breaks::kLf, {"7", ""}, "\n7\n"},
      {"CR LF before each line", LineFile::Breaks::kCrLf, {"n1      | One.", "n3      | Two."},
       "\r\nn1      | One.\r\nn3      | Two."},
      {"bytes are written as they are", LineFile::Breaks::kCrLf, {std::string("a\r\nb\0\x1a\xff  ", 9)},
       std::string("\r\na\r\nb\0\x1a\xff  ", 11)},
      {"a line longer than the buffer", LineFile::Breaks::kLf, {"x", big, "y"}, "\nx\n" + big + "\ny"},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("out.txt", "an earlier file that is longer than the new one");
    LineFile out("out.txt", c.breaks);
    for (const std::string& text : c.lines) out.line(text);
    out.close();
    EXPECT_EQ(read_file("out.txt"), c.bytes);
  }
}

TEST(LineFile, ReportsFilesThatCannotBeCreatedOrWritten) {
  TempDir dir;
  std::filesystem::create_directory("folder.txt");
  EXPECT_EQ(test::error_of([] { LineFile out("folder.txt"); }), "cannot create folder.txt: Is a directory");

  // A write past the file size limit (SIGXFSZ ignored) fails as on a full
  // disk, and shows when the buffer is written: at close for a few lines,
  // while writing for many. What fitted is in the file.
  struct LimitCase {
    int lines;
    const char* text;
    rlim_t limit;
  };
  for (const LimitCase& c :
       {LimitCase{1, "a line of text", 10}, LimitCase{100000, "a line of text", 1000}, LimitCase{300, "12345", 1000}}) {
    SCOPED_TRACE(c.lines);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = c.limit;
    std::string error;
    {
      LineFile out("vector.vec", LineFile::Breaks::kCrLf);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      error = test::error_of([&out, &c] {
        for (int i = 0; i < c.lines; ++i) out.line(c.text);
        out.close();
      });
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, "cannot write vector.vec: File too large");
    EXPECT_EQ(read_file("vector.vec").size(), c.limit);
  }
}

}  // namespace
}  // namespace w2d
