// The line table data.dbf after the load: one row per line of the working
// copy, the tag (first three bytes) in FIELDN and the rest in DATA.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "import/import_fixture.h"
#include "import/stages.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::pad;
using test::TempDir;
using test::text_of;

using Row = std::pair<std::string, std::string>;  // tag, value without padding

struct Case {
  const char* name;
  std::string input;
  std::vector<Row> rows;
};

std::vector<Case> cases() {
  const std::string l250 = "AB " + text_of(247);
  const std::string m150 = "TI " + text_of(147, 'A');
  const std::string q250 = "C1 " + text_of(247);
  const std::string x94(94, 'x');
  const std::string sign_row = std::string(97, ' ') + "|||";
  const std::string nul(1, '\0');
  return {
      {"eight bytes with LF", "PT J\nER\n", {{"PT ", "J"}, {"ER ", ""}}},
      {"eight bytes with CR LF", "PT J\r\nER\r\n", {{"PT ", "J"}, {"ER ", ""}}},
      {"250-character line at the start", l250 + "\n",
       {{"AB ", l250.substr(3, 97) + "|||"},
        {"   ", l250.substr(100, 100) + "|||"},
        {"   ", l250.substr(200)}}},
      {"150-character line at offset 1", "\n" + m150 + "\nER\n",
       {{"   ", ""}, {"TI ", m150.substr(3)}, {"ER ", ""}}},
      {"150-character line at offset 51", "C1 " + std::string(46, 'p') + "\n" + m150 + "\n",
       {{"C1 ", std::string(46, 'p')}, {"TI ", m150.substr(3) + "|||"}, {"   ", ""}}},
      // The longest line the working copy can hold: 99 + 100 bytes and the sign.
      {"202-character line", "\n" + q250 + "\n",
       {{"   ", ""}, {"C1 ", q250.substr(3, 196) + "|||"}, {"   ", q250.substr(199)}}},
      {"UTF-16 signature", "\xFF\xFEPT J\nER\n", {{"PT ", "J"}, {"ER ", ""}}},
      {"UTF-8 signature", "\xEF\xBB\xBFPT J\nER\n", {{"\xEF\xBB\xBF", "PT J"}, {"ER ", ""}}},
      {"exactly 100 bytes ending in LF", "PT J\n" + x94 + "\n",
       {{"PT ", "J"}, {"xxx", std::string(91, 'x')}, {"   ", sign_row}}},
      {"empty file", "", {{"   ", sign_row}}},
      {"last line without line break", "PT J\nER", {{"PT ", "J"}, {"ER ", ""}}},
      {"empty line", "PT J\n\nER\n", {{"PT ", "J"}, {"   ", ""}, {"ER ", ""}}},
      {"short lines", "E\nER\nPT\n", {{"E  ", ""}, {"ER ", ""}, {"PT ", ""}}},
      // CR CR LF stays in the working copy; the load removes the whole run.
      {"CR CR LF and Ctrl-Z at the end", "PT a\r\r\nER\x1A\n", {{"PT ", "a"}, {"ER ", ""}}},
      {"CR and Ctrl-Z inside a line stay", "PT a\rb\x1A" "c\n", {{"PT ", "a\rb\x1A" "c"}}},
      {"NUL bytes are kept", "PT a" + nul + "b\n" + nul + "\n",
       {{"PT ", "a" + nul + "b"}, {nul + "  ", ""}}},
  };
}

TEST(LoadLines, OneRowPerLineWithTagAndValue) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::run_import(c.input, ImportStage::load);
    const auto rows = test::table_rows("data.dbf");
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i + 1);
      ASSERT_EQ(rows[i].size(), 2u);
      EXPECT_EQ(rows[i][0], pad(c.rows[i].second, 210));
      EXPECT_EQ(rows[i][1], pad(c.rows[i].first, 3));
    }
  }
}

// The whole file, for the 8-byte input: the header that generate wrote with
// the count 2, then the two rows (flag, value, tag). The date is masked.
TEST(LoadLines, WholeFileOfTheEightByteInput) {
  TempDir dir;
  test::run_import("PT J\nER\n", ImportStage::load);
  // Header length 97, record length 214.
  std::string expected = test::dbf_header(3, 2, {{"DATA", 'C', 210}, {"FIELDN", 'C', 3}});
  expected += " " + pad("J", 210) + "PT ";
  expected += " " + pad("", 210) + "ER ";
  std::string actual = test::masked("data.dbf");
  ASSERT_GE(actual.size(), 4u);
  // A file may end with the end-of-file byte 1Ah after the rows.
  if (actual.size() == expected.size() + 1 && actual.back() == '\x1A') actual.pop_back();
  EXPECT_EQ(actual, expected);
}

// A second load replaces the rows of the first.
TEST(LoadLines, EmptiesTheTableFirst) {
  TempDir dir;
  test::run_import("PT J\nAU A\nER\n", ImportStage::load);
  test::write_file("data2.txt", "PT B\r\n");
  load_lines();
  const auto rows = test::table_rows("data.dbf");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], pad("B", 210));
}

TEST(LoadLines, MissingWorkingCopyIsAnError) {
  TempDir dir;
  test::run_import("PT J\n", ImportStage::generate);
  ASSERT_EQ(std::remove("data2.txt"), 0);
  EXPECT_EQ(test::error_of(load_lines), "cannot open data2.txt: No such file or directory");
}

}  // namespace
}  // namespace w2d
