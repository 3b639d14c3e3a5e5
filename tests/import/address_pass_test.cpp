// The address pass over small line tables: address rows and their positions,
// the joining of split addresses, the reprint address, and the links that
// csau writes for bracketed author lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/address_test_tables.h"
#include "import/stages.h"
#include "support/dbf_bytes.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::AddressRow;
using test::dbf_file;
using test::LinkRow;
using test::pad;
using test::right;

// One case of the pass. The lines are whole input lines, each with its three-byte tag. The
// addresses are the rows of cs.dbf in table order: record key, position, address text and country.
// The links are the rows of csau.dbf: record key, full-name number and address position.
struct PassCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<AddressRow> addresses;  // cs.dbf after the pass
  std::vector<LinkRow> links;         // csau.dbf after the pass
};

// Gives the number of core keys to write, one per line that starts with "PT ". For example, "no
// record line" has no such line, so core.dbf stays empty and nothing is read. A short line such as
// "ER" or "" compares unequal and is not counted.
int count_records(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& line : lines) n += line.compare(0, 3, "PT ") == 0 ? 1 : 0;
  return n;
}

// Every record carries the same full names, so links show which record and
// which address they were made for.
void run_pass(const std::vector<std::string>& lines) {
  // The order matters: the line table, the core keys and the name tables are in place before the
  // empty address tables are made and the pass runs.
  test::write_lines(lines);
  test::write_core(count_records(lines));
  std::vector<test::NameRow> full_names;
  // Only n1 and n2 get full names, so a case may hold at most two records that make links. Smith,
  // Doe and Lee are numbers 1, 2 and 3, so "[Doe, A; Lee, B]" is expected to link full names 2 and
  // 3.
  for (const char* nr : {"n1", "n2"}) {
    full_names.push_back({nr, "Smith, J", 1});
    full_names.push_back({nr, "Doe, A", 2});
    full_names.push_back({nr, "Lee, B", 3});
  }
  // The links are expected from af.dbf's full names. au.dbf is written with no rows.
  test::write_names("af.dbf", full_names);
  test::write_names("au.dbf", {});
  // Both tables start empty, so every expected row comes from this one run of the pass.
  test::write_address_tables();
  address_pass();
}

// Each C1 line restarts the positions at 1, and each continuation line adds one. A "|||" at the
// end of a line joins the next piece without a blank. In the "longer than the field" case, 80 +
// 100 + 74 = 254 bytes of the join survive, which is the width of CS. The country keeps the first
// 80, which is the width of COUNTRY. Position 999 marks the reprint address. A list without a
// closing bracket keeps the bracket in the address and makes no links.
const std::vector<PassCase> kAuthorAddresses = {
    {"a list of two authors",
     {"PT J", "C1 [Smith, J; Doe, A] Univ X, Dept Y, Boston, MA 02115 USA.", "ER"},
     {{"n1", 1, "Univ X, Dept Y, Boston, MA 02115 USA", "USA"}},
     {{"n1", 1, 1}, {"n1", 2, 1}}},
    {"a single bracketed author is linked",
     {"PT J", "C1 [Smith, J] Univ X, Boston, USA.", "ER"},
     {{"n1", 1, "Univ X, Boston, USA", "USA"}},
     {{"n1", 1, 1}}},
    {"a bracket without a name makes no links",
     {"PT J", "C1 [] Univ X, Boston, USA.", "   [  ] Univ Y, Oslo, Norway.", "ER"},
     {{"n1", 1, "Univ X, Boston, USA", "USA"}, {"n1", 2, "Univ Y, Oslo, Norway", "Norway"}},
     {}},
    {"an address without list",
     {"PT J", "C1 Univ X, Boston, USA.", "ER"},
     {{"n1", 1, "Univ X, Boston, USA", "USA"}},
     {}},
    {"a list without closing bracket stays in the address",
     {"PT J", "C1 [Smith, J; Doe, A Univ X", "ER"},
     {{"n1", 1, "[Smith, J; Doe, A Univ X", "A Univ X"}},
     {}},
    {"one address per continuation line",
     {"PT J", "C1 [Smith, J] Univ X, USA.", "   [Doe, A; Lee, B] Univ Y, UK.", "   Univ Z, Canada.", "ER"},
     {{"n1", 1, "Univ X, USA", "USA"}, {"n1", 2, "Univ Y, UK", "UK"}, {"n1", 3, "Univ Z, Canada", "Canada"}},
     {{"n1", 1, 1}, {"n1", 2, 2}, {"n1", 3, 2}}},
    {"a second C1 line starts the positions again",
     {"PT J", "C1 Univ X, Paris, France.", "   Univ Y, Lyon, France.", "C3 Univ X", "C1 [Doe, A; Lee, B] Univ Z, Rome, Italy.",
      "ER"},
     {{"n1", 1, "Univ X, Paris, France", "France"},
      {"n1", 2, "Univ Y, Lyon, France", "France"},
      {"n1", 1, "Univ Z, Rome, Italy", "Italy"}},
     {{"n1", 2, 1}, {"n1", 3, 1}}},
    {"records take their keys from the core rows; lines before the first record are skipped",
     {"FN Clarivate Analytics Web of Science", "C1 [Smith, J; Doe, A] Univ Q, Oslo, Norway.", "PT J",
      "C1 Univ X, Paris, France.", "ER", "", "PT J", "AU Lee, B", "C1 [Lee, B; Smith, J] Univ W, Bergen, Norway.",
      "ER", "EF"},
     {{"n1", 1, "Univ X, Paris, France", "France"}, {"n2", 1, "Univ W, Bergen, Norway", "Norway"}},
     {{"n2", 3, 1}, {"n2", 1, 1}}},
    {"a bracketed address split over three lines is joined without signs",
     {"PT J", "C1 [Smith, J; Doe, A] Univ X, De|||", "   pt Y, Bos|||", "   ton, USA.",
      "   [Lee, B] Univ Z, Oslo, Norway.", "ER"},
     {{"n1", 1, "Univ X, Dept Y, Boston, USA", "USA"}, {"n1", 2, "Univ Z, Oslo, Norway", "Norway"}},
     {{"n1", 1, 1}, {"n1", 2, 1}, {"n1", 3, 2}}},
    {"a split author list is joined before it is cut",
     {"PT J", "C1 [Smith, J; Do|||", "   e, A] Univ X, Oslo, Norway.", "ER"},
     {{"n1", 1, "Univ X, Oslo, Norway", "Norway"}},
     {{"n1", 1, 1}, {"n1", 2, 1}}},
    {"an address without list split over three lines: one join, then a row of its own",
     {"PT J", "C1 Univ X, De|||", "   pt Y, Bos|||", "   ton, USA.", "ER"},
     {{"n1", 1, "Univ X, Dept Y, Bos", "Bos"}, {"n1", 2, "ton, USA", "USA"}},
     {}},
    {"a last piece holding a bracket is passed over",
     {"PT J", "C1 [Smith, J; Doe, A] Univ X, Ro|||", "   om 1 [B], Paris, France.", "   [Lee, B] Univ Z, Oslo, Norway.",
      "ER"},
     {{"n1", 1, "Univ X, Ro", "Ro"}, {"n1", 2, "Univ Z, Oslo, Norway", "Norway"}},
     {{"n1", 1, 1}, {"n1", 2, 1}, {"n1", 3, 2}}},
    {"a reprint line after a split address is not passed over",
     {"PT J", "C1 [Smith, J; Doe, A] Univ X, Ro|||", "RP Smith, J (reprint author), Univ Q, Bergen, Norway.", "ER"},
     {{"n1", 1, "Univ X, Ro", "Ro"}, {"n1", 999, "Univ Q, Bergen, Norway", "Norway"}},
     {{"n1", 1, 1}, {"n1", 2, 1}}},
    {"a record line joined to a split address begins no record",
     {"PT J", "C1 Univ X, Ro|||", "PT J", "C1 Univ Z, Oslo, Norway.", "ER"},
     {{"n1", 1, "Univ X, RoJ", "RoJ"}, {"n1", 1, "Univ Z, Oslo, Norway", "Norway"}},
     {}},
    {"a joined address longer than the field is cut",
     {"PT J", "C1 [Smith, J; Doe, A] " + std::string(80, 'x') + "|||", "   " + std::string(100, 'y') + "|||",
      "   " + std::string(100, 'z'), "ER"},
     {{"n1", 1, std::string(80, 'x') + std::string(100, 'y') + std::string(74, 'z'), std::string(80, 'x')}},
     {{"n1", 1, 1}, {"n1", 2, 1}}},
    {"no record line: nothing is read",
     {"FN Clarivate Analytics Web of Science", "C1 [Smith, J; Doe, A] Univ X, Oslo, Norway.",
      "RP Smith, J (reprint author), Univ X, Oslo, Norway.", "EF"},
     {},
     {}},
};

// Reprint lines are stored at position 999. The expected text is what follows the author's
// parenthesis and its comma, without the trailing full stop. A reprint address equal to an author
// address of the record leaves no row. Per the case above, a doubled country alone would leave "
// Monaco", which begins with a blank, so no row is expected. A line with no comma gives no row
// unless it names Luxembourg.
const std::vector<PassCase> kReprintAddresses = {
    {"the reprint author is cut off",
     {"PT J", "RP Smith, J (reprint author), Univ X, Dept Y, Boston, MA 02115 USA.", "ER"},
     {{"n1", 999, "Univ X, Dept Y, Boston, MA 02115 USA", "USA"}},
     {}},
    {"a doubled country is kept once",
     {"PT J", "RP Smith, J (corresponding author), Inst X, Monaco, Monaco", "ER"},
     {{"n1", 999, "Inst X, Monaco", "Monaco"}},
     {}},
    {"Luxembourg keeps both copies",
     {"PT J", "RP Smith, J (corresponding author), Univ X, Luxembourg, Luxembourg", "ER"},
     {{"n1", 999, "Univ X, Luxembourg, Luxembourg", "Luxembourg"}},
     {}},
    {"a doubled country with a full stop is not changed",
     {"PT J", "RP Smith, J (corresponding author), Inst X, Monaco, Monaco.", "ER"},
     {{"n1", 999, "Inst X, Monaco, Monaco", "Monaco"}},
     {}},
    {"a doubled country right after a comma is kept once",
     {"PT J", "RP Smith, J (corresponding author), Inst X,Monaco,Monaco", "ER"},
     {{"n1", 999, "Inst X, Monaco", "Monaco"}},
     {}},
    // Nothing stands before the first copy: the address becomes " Monaco",
    // which begins with a blank.
    {"a doubled country alone: no row",
     {"PT J", "RP Monaco, Monaco", "ER"},
     {},
     {}},
    {"a country longer than the text before the comma is not doubled",
     {"PT J", "RP Mon, Monaco", "ER"},
     {{"n1", 999, "Mon, Monaco", "Monaco"}},
     {}},
    {"a country one byte longer than the text before the comma is not doubled",
     {"PT J", "RP Monac,Monaco", "ER"},
     {{"n1", 999, "Monac,Monaco", "Monaco"}},
     {}},
    {"a comma as the first character",
     {"PT J", "RP ,Oslo", "ER"},
     {{"n1", 999, ",Oslo", "Oslo"}},
     {}},
    {"a comma alone: no row",
     {"PT J", "RP ,", "ER"},
     {},
     {}},
    {"a text ending in a comma loses it",
     {"PT J", "RP Smith, J (reprint author), Univ X, Oslo,", "ER"},
     {{"n1", 999, "Univ X, Oslo", "Oslo"}},
     {}},
    {"no comma: no row",
     {"PT J", "RP Univ X Boston USA", "ER"},
     {},
     {}},
    {"no comma but Luxembourg: a row",
     {"PT J", "RP Univ X Luxembourg", "ER"},
     {{"n1", 999, "Univ X Luxembourg", "Univ X Luxembourg"}},
     {}},
    {"an empty reprint line: no row",
     {"PT J", "RP ", "ER"},
     {},
     {}},
    {"nothing after the parenthesis: no row",
     {"PT J", "RP Smith, J (reprint author)", "ER"},
     {},
     {}},
    {"continuation lines are joined with a blank",
     {"PT J", "RP Smith, J (reprint author), Univ X, Dept Y,", "   Boston, MA 02115", "   USA.", "ER"},
     {{"n1", 999, "Univ X, Dept Y, Boston, MA 02115 USA", "USA"}},
     {}},
    {"a piece after the split sign is joined without blank",
     {"PT J", "RP Smith, J (reprint author), Univ X, Bos|||", "   ton, Oslo, Norway.", "ER"},
     {{"n1", 999, "Univ X, Boston, Oslo, Norway", "Norway"}},
     {}},
    {"a reprint address that repeats the author address is removed",
     {"PT J", "C1 [Smith, J; Doe, A] Univ X, Dept Y, Boston, MA 02115 USA.",
      "RP Smith, J (reprint author), Univ X, Boston, MA 02115 USA.", "ER"},
     {{"n1", 1, "Univ X, Dept Y, Boston, MA 02115 USA", "USA"}},
     {{"n1", 1, 1}, {"n1", 2, 1}}},
    // Written from the Chinese interface: a full-width comma (3 bytes) after ")".
    {"a character right after the parenthesis stays whole",
     {"PT J", "RP Qiao, MT (\xE9\x80\x9A\xE8\xAE\xAF\xE4\xBD\x9C\xE8\x80\x85)\xEF\xBC\x8CJinhe Univ, "
      "Sch Phys, Shanghai 200433, Peoples R China.", "ER"},
     {{"n1", 999, "\xEF\xBC\x8CJinhe Univ, Sch Phys, Shanghai 200433, Peoples R China", "Peoples R China"}},
     {}},
    {"a 2-byte character after the comma behind the parenthesis stays whole",
     {"PT J", "RP Roe, R (reprint author),\xC3\x89" "cole Nordale, Lille, France.", "ER"},
     {{"n1", 999, "\xC3\x89" "cole Nordale, Lille, France", "France"}},
     {}},
    {"a Latin-1 byte after the comma is skipped as before",
     {"PT J", "RP Roe, R (reprint author),\xC9" "cole Nordale, Lille, France.", "ER"},
     {{"n1", 999, "cole Nordale, Lille, France", "France"}},
     {}},
    {"a reprint line before the author addresses is kept",
     {"PT J", "RP Smith, J (reprint author), Univ X, Boston, MA 02115 USA.",
      "C1 [Smith, J; Doe, A] Univ X, Dept Y, Boston, MA 02115 USA.", "ER"},
     {{"n1", 999, "Univ X, Boston, MA 02115 USA", "USA"}, {"n1", 1, "Univ X, Dept Y, Boston, MA 02115 USA", "USA"}},
     {{"n1", 1, 1}, {"n1", 2, 1}}},
};

// Each case runs in its own temporary directory, so no table from one case is left for the next.
// The trace names the failing case. Rows are compared in table order, so the order of the expected
// rows is checked too.
void check(const std::vector<PassCase>& cases) {
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    run_pass(c.lines);
    EXPECT_EQ(test::read_addresses(), c.addresses);
    EXPECT_EQ(test::read_links(), c.links);
  }
}

TEST(AddressPass, AuthorAddresses) { check(kAuthorAddresses); }

TEST(AddressPass, ReprintAddresses) { check(kReprintAddresses); }

// The second address_pass runs over the same line, core and name tables without
// write_address_tables. It must empty cs.dbf and csau.dbf first, or the single address and its two
// links would appear twice.
TEST(AddressPass, EmptiesTheTablesAndLeavesTheIndexFiles) {
  test::TempDir dir;
  const std::vector<std::string> lines = {"PT J", "C1 [Smith, J; Doe, A] Univ X, Oslo, Norway.", "ER"};
  run_pass(lines);
  address_pass();  // a second run replaces the rows of the first
  EXPECT_EQ(test::read_addresses(), (std::vector<AddressRow>{{"n1", 1, "Univ X, Oslo, Norway", "Norway"}}));
  EXPECT_EQ(test::read_links(), (std::vector<LinkRow>{{"n1", 1, 1}, {"n1", 2, 1}}));
  // These index files are expected on disk after the pass. The test checks only that they exist,
  // not what they hold.
  for (const char* file : {"au8.idx", "au9.idx", "nr.idx"}) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
}

// This builds the exact expected files. dbf_file takes the fields as name, type and width, then
// the records. pad left-aligns a value in its width and right right-aligns it. A cs.dbf record is
// 1 + 8 + 6 + 254 + 80 = 349 bytes, counting its leading blank deletion flag. Both sides go
// through test::masked before the comparison.
TEST(AddressPass, WritesTheTablesByteForByte) {
  test::TempDir dir;
  run_pass({"PT J", "C1 [Smith, J; Doe, A] Univ X, Oslo, Norway.",
            "RP Smith, J (reprint author), Univ Y, Bergen, Norway.", "ER"});
  // Each record with its blank deletion flag.
  const std::string cs = dbf_file(
      {{"NR", 'C', 8}, {"CSNR", 'N', 6}, {"CS", 'C', 254}, {"COUNTRY", 'C', 80}},
      {" " + pad("n1", 8) + right("1", 6) + pad("Univ X, Oslo, Norway", 254) + pad("Norway", 80),
       " " + pad("n1", 8) + right("999", 6) + pad("Univ Y, Bergen, Norway", 254) + pad("Norway", 80)});
  // A csau.dbf record is 1 + 8 + 6 + 6 = 21 bytes: flag, NR, AFNR, CSNR.
  const std::string links = dbf_file({{"NR", 'C', 8}, {"AFNR", 'N', 6}, {"CSNR", 'N', 6}},
                                     {" " + pad("n1", 8) + right("1", 6) + right("1", 6),
                                      " " + pad("n1", 8) + right("2", 6) + right("1", 6)});
  EXPECT_EQ(test::masked("cs.dbf"), cs);
  EXPECT_EQ(test::masked("csau.dbf"), links);
}

}  // namespace
}  // namespace w2d
