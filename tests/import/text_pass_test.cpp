// The text pass: joined text fields of core.dbf with their cuts, the abstract
// memo, and the author, full-name and e-mail rows with their positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_fixture.h"
#include "import/stages.h"
#include "platform/bytefile.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::column;
using test::pad;
using test::right;
using test::TempDir;
using test::text_of;

// The rows of au.dbf, af.dbf or em.dbf as (key, text, position) in stored form.
struct ListRow {
  std::string nr, au;
  int aunr;
};
void expect_list(const std::string& path, const std::vector<ListRow>& expected) {
  SCOPED_TRACE(path);
  const auto rows = test::table_rows(path);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_EQ(rows[i][0], pad(expected[i].nr, 8));
    EXPECT_EQ(rows[i][1], pad(expected[i].au, 80));
    EXPECT_EQ(rows[i][2], right(std::to_string(expected[i].aunr), 4));
  }
}

TEST(TextPass, JoinsRunsIntoTheirFields) {
  TempDir dir;
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa";  // 56
  std::string input = "FN header\nTI in the header\nPT J\n";
  // Record 1: a title over three lines, an empty continuation line that adds
  // nothing, leading blanks of a continuation value kept, C1 continuation
  // lines passed over.
  input += "TI A title   \n   over three\n\n   lines\n";
  input += "C1 [A, B] Somewhere\n   [C, D] Elsewhere\n";
  input += "SO JOURNAL OF TESTS\n";
  input += "SC Area One;\n      Area Two\n";
  // Joined texts over 254 and 154 characters are cut.
  std::string wc = "WC " + words;
  for (int i = 0; i < 4; ++i) wc += "\n   " + words;
  input += wc + "\n";
  input += "ID KW ONE; KW TWO\n";
  input += "FU Agency [1]\nFX Thanks to all.\n";
  input += "AB Short abstract\n   goes on.\n";
  input += "ER\n";
  // Record 2: without lines. Record 3: a second TI run replaces the first; a
  // long SO.
  input += "PT J\nPT J\nTI first\nTI second\n   part\nSO " + text_of(96, 'A') + "\n   " + text_of(90) + "\nER\n";
  test::run_import(input);

  const std::string wc_joined = words + " " + words + " " + words + " " + words + " " + words;
  EXPECT_EQ(column("core.dbf", "ti"),
            (std::vector<std::string>{pad("A title over three lines", 254), pad("", 254), pad("second part", 254)}));
  EXPECT_EQ(column("core.dbf", "sc"),
            (std::vector<std::string>{pad("Area One;    Area Two", 254), pad("", 254), pad("", 254)}));
  EXPECT_EQ(column("core.dbf", "wc")[0], wc_joined.substr(0, 254));
  EXPECT_EQ(column("core.dbf", "id")[0], pad("KW ONE; KW TWO", 254));
  EXPECT_EQ(column("core.dbf", "fu")[0], pad("Agency [1]", 254));
  EXPECT_EQ(column("core.dbf", "fx")[0], pad("Thanks to all.", 254));
  EXPECT_EQ(column("core.dbf", "so"),
            (std::vector<std::string>{pad("JOURNAL OF TESTS", 154), pad("", 154),
                                      (text_of(96, 'A') + " " + text_of(90)).substr(0, 154)}));
  // The memo keeps the last value's trailing blanks.
  EXPECT_EQ(column("core.dbf", "ab"), (std::vector<std::string>{"Short abstract " + pad("goes on.", 210), "", ""}));
  // Fields of the core pass stay as it wrote them.
  EXPECT_EQ(column("core.dbf", "nr"), (std::vector<std::string>{pad("n1", 8), pad("n2", 8), pad("n3", 8)}));
}

// An abstract line that the normalisation broke twice: the memo holds all of
// it, with the sign and a blank at both breaks.
TEST(TextPass, LongAbstractKeptWholeInTheMemo) {
  TempDir dir;
  const std::string ab = text_of(280);
  std::string input = "PT J\nXX " + std::string(91, 'x') + "\n";
  ASSERT_EQ(input.size(), 100u);  // the AB line begins a block
  input += "AB " + ab + "\nTI t\nER\n";
  test::run_import(input);
  // Cut after its first 97 and 197 bytes, joined again; the memo keeps the
  // last piece's trailing blanks.
  const std::string joined = ab.substr(0, 197) + pad(ab.substr(197), 210);
  EXPECT_EQ(column("core.dbf", "ab"), std::vector<std::string>{joined});
  EXPECT_EQ(column("core.dbf", "ti"), std::vector<std::string>{pad("t", 254)});
}

TEST(TextPass, AuthorFullNameAndEmailRows) {
  TempDir dir;
  std::string input = "PT J\n";
  input += "AU Smith, J\n   Lee, K\n   Wang, W\n";
  input += "AF Smith, John\n   Lee, Kim\n\n   Wang, Wei\n";  // an empty line in the run
  input += "EM j@x.org; k@y.org\n";
  input += "AU " + text_of(90, 'A') + "\n";  // a second run; cut to 80
  input += "ER\nPT J\nPT J\nAU Next, A\n   Other, B\nAF Next, Anna\nER\n";
  test::run_import(input);
  expect_list("au.dbf", {{"n1", "Smith, J", 1},
                         {"n1", "Lee, K", 2},
                         {"n1", "Wang, W", 3},
                         {"n1", text_of(80, 'A'), 1},
                         {"n3", "Next, A", 1},
                         {"n3", "Other, B", 2}});
  expect_list("af.dbf", {{"n1", "Smith, John", 1},
                         {"n1", "Lee, Kim", 2},
                         {"n1", "", 3},
                         {"n1", "Wang, Wei", 4},
                         {"n3", "Next, Anna", 1}});
  expect_list("em.dbf", {{"n1", "j@x.org; k@y.org", 1}});
  EXPECT_TRUE(file_exists("au.idx"));
}

// A broken full-name line is one row again; the next line takes the next
// position.
TEST(TextPass, BrokenAuthorLineIsOneRow) {
  TempDir dir;
  const std::string name = text_of(150, 'A');
  std::string input = "PT J\nXX " + std::string(91, 'x') + "\n";
  input += "AF " + name + "\n   Other, B\nER\n";
  test::run_import(input);
  expect_list("af.dbf", {{"n1", name.substr(0, 80), 1}, {"n1", "Other, B", 2}});
}

// Positions past the four digits of aunr stay at 9999; keys and names are kept.
TEST(TextPass, LongRunsKeepTheLastPosition) {
  TempDir dir;
  std::string input = "PT J\nAU a0\n";
  for (int i = 1; i <= 10000; ++i) input += "   a" + std::to_string(i) + "\n";
  input += "ER\n";
  test::run_import(input);
  const auto rows = test::table_rows("au.dbf");
  ASSERT_EQ(rows.size(), 10001u);
  EXPECT_EQ(rows[9997][2], "9998");
  EXPECT_EQ(rows[9998][2], "9999");
  EXPECT_EQ(rows[9999][2], "9999");
  EXPECT_EQ(rows[10000][2], "9999");
  EXPECT_EQ(rows[10000][1], pad("a10000", 80));
  EXPECT_EQ(rows[10000][0], pad("n1", 8));
}

TEST(TextPass, NoStartLineGivesEmptyTables) {
  TempDir dir;
  test::run_import("FN x\nAU Smith, J\nTI t\n");
  EXPECT_TRUE(test::table_rows("au.dbf").empty());
  EXPECT_TRUE(test::table_rows("af.dbf").empty());
  EXPECT_TRUE(test::table_rows("em.dbf").empty());
  EXPECT_TRUE(file_exists("au.idx"));
}

}  // namespace
}  // namespace w2d
