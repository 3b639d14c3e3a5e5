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

// data.dbf holds `expected`, each value and tag padded to its field's width.
void expect_rows(const std::vector<Row>& expected) {
  const auto rows = test::table_rows("data.dbf");
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(rows[i].size(), 2u);
    EXPECT_EQ(rows[i][0], pad(expected[i].second, 210));
    EXPECT_EQ(rows[i][1], pad(expected[i].first, 3));
  }
}

TEST(LoadLines, OneRowPerLineWithTagAndValue) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::run_import(c.input, ImportStage::load);
    expect_rows(c.rows);
  }
}

// Working copies read in chunks of 8 bytes, written as they are (no
// normalisation before), so that lines meet the seams between chunks at every
// place. An input written in string pieces has one piece per chunk.
std::vector<Case> seam_cases() {
  const std::string t57 = text_of(57);
  const std::string t247 = text_of(247);
  return {
      {"lines shorter than a chunk, each seam between two lines",
       "PT a\nER\n"
       "AU b\nXY\n",
       {{"PT ", "a"}, {"ER ", ""}, {"AU ", "b"}, {"XY ", ""}}},
      {"lines exactly as long as a chunk",
       "TI abcd\n"
       "TI efgh\n",
       {{"TI ", "abcd"}, {"TI ", "efgh"}}},
      {"a chunk of eight line bytes, its LF beginning the next",
       "TI abcde"
       "\nER\n",
       {{"TI ", "abcde"}, {"ER ", ""}}},
      {"a line over three chunks",
       "PT J\nAB "
       "hello wo"
       "rld\nER\n",
       {{"PT ", "J"}, {"AB ", "hello world"}, {"ER ", ""}}},
      // 61 and 251 bytes: the second is cut at the value's width, 207 bytes.
      {"lines of many chunks",
       "PT J\nC1 " + t57 + "\nAB " + t247 + "\nER\n",
       {{"PT ", "J"}, {"C1 ", t57}, {"AB ", t247.substr(0, 207)}, {"ER ", ""}}},
      {"CR LF, the CR ending a chunk and the LF beginning the next",
       "PT abcd\r"
       "\nER\r\n",
       {{"PT ", "abcd"}, {"ER ", ""}}},
      // The first line ends in CR Ctrl-Z CR Ctrl-Z CR; the second is Ctrl-Z CR.
      {"a run of CR, LF and Ctrl-Z across a seam",
       "AU ab\r\x1A\r"
       "\x1A\r\n\x1A\r\nER"
       "\n",
       {{"AU ", "ab"}, {"   ", ""}, {"ER ", ""}}},
      {"last line without line end, across a seam",
       "PT J\nER\n"
       "AB tail "
       "end",
       {{"PT ", "J"}, {"ER ", ""}, {"AB ", "tail end"}}},
      {"last line without line end, filling the last chunk",
       "PT J\nER\n"
       "AB cdefg",
       {{"PT ", "J"}, {"ER ", ""}, {"AB ", "cdefg"}}},
      {"empty working copy", "", {}},
  };
}

// The rows do not depend on the chunk size: the seam cases in chunks of 8
// bytes, of 1 byte (every LF begins a chunk) and of 1 MiB (one chunk).
TEST(LoadLines, LinesAcrossChunkSeams) {
  for (const Case& c : seam_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::run_import("PT J\n", ImportStage::generate);
    test::write_file("data2.txt", c.input);
    for (const std::size_t chunk_size : {std::size_t{8}, std::size_t{1}, std::size_t{1} << 20}) {
      SCOPED_TRACE(chunk_size);
      load_lines(chunk_size);
      expect_rows(c.rows);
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
  EXPECT_EQ(test::error_of([] { load_lines(); }), "cannot open data2.txt: No such file or directory");
}

}  // namespace
}  // namespace w2d
