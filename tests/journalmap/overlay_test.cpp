// Journal overlay: counts and weights per journal, title matching, the fixed
// values of journals without records, and the checks of the user's base map.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "journalmap/fixtures.h"
#include "journalmap/journalmap.h"
#include "platform/bytefile.h"
#include "platform/table.h"
#include "support/dbf_bytes.h"
#include "support/test_support.h"

namespace w2d::test {
namespace {

using namespace fixtures;

// Field `name` of every overlay row, as stored.
std::vector<std::string> column(const std::string& name) {
  Table t("overlay.dbf");
  const int f = t.field(name);
  std::vector<std::string> out;
  for (t.go_top(); !t.eof(); t.skip()) out.emplace_back(t.raw(f));
  t.close();
  return out;
}

// Traced by row: Nature gets the three core records "Nature", "nature" and "NATURE", so npubl is 3
// and weight is log4(3 + 1) = 1.00, while citedj, cluster, blondel and the colours stay as in the
// base map. Cell gets one record and weight 0.50, and keeps its blank fields. Science and row 4
// get npubl 0, weight 0.01, cluster and blondel 1000, colours 235 and a blank citedj. Row 4 gets
// nothing even though its title matches, because the count went to row 1. The two "Unknown
// journal" records match no row.
TEST(JournalOverlay, WritesCountsWeightsAndFixedValuesWithTheUsersLayout) {
  TempDir dir;
  // A narrow layout with an extra field in the middle; row 3 leaves its
  // numbers blank, row 4 repeats the title of row 1 in capitals.
  const std::vector<FieldSpec> layout = {
      {"id", 'N', 3, 0},      {"title", 'C', 12, 0},  {"citedj", 'C', 8, 0},
      {"note", 'C', 5, 0},    {"x", 'N', 7, 4},       {"y", 'N', 7, 4},
      {"weight", 'N', 5, 2},  {"npubl", 'N', 3, 0},   {"cluster", 'N', 4, 0},
      {"blondel", 'N', 4, 0}, {"red", 'N', 3, 0},     {"green", 'N', 3, 0},
      {"blue", 'N', 3, 0}};
  make_table("tavlo.dbf", layout,
             {{"1", "Nature", "Nat", "keep1", "0.1", "-0.2", "3.3", "9", "2", "5", "10", "20", "30"},
              {"2", "Science", "Sci", "keep2", "1.5", "0.25", "0.5", "1", "4", "6", "11", "21", "31"},
              {"3", "Cell", "Cel", "", "-1", "1", "", "", "", "", "", "", ""},
              {"4", "NATURE", "NAT2", "keep4", "0", "0", "2", "2", "2", "2", "2", "2", "2"}});
  make_core({"Nature", "Unknown journal", "nature", "Cell", "NATURE", "Unknown journal"});
  // Kept to check afterwards that the run leaves the base map byte for byte untouched.
  const std::string tavlo_before = read_file("tavlo.dbf");

  journal_overlay();

  const std::string rows =
      std::string(" ") + "  1" + "Nature      " + "Nat     " + "keep1" + " 0.1000" + "-0.2000" +
      " 1.00" + "  3" + "   2" + "   5" + " 10" + " 20" + " 30" +
      " " + "  2" + "Science     " + "        " + "keep2" + " 1.5000" + " 0.2500" +
      " 0.01" + "  0" + "1000" + "1000" + "235" + "235" + "235" +
      " " + "  3" + "Cell        " + "Cel     " + "     " + "-1.0000" + " 1.0000" +
      " 0.50" + "  1" + "    " + "    " + "   " + "   " + "   " +
      " " + "  4" + "NATURE      " + "        " + "keep4" + " 0.0000" + " 0.0000" +
      " 0.01" + "  0" + "1000" + "1000" + "235" + "235" + "235";
  // Each record is a one-byte deletion flag plus the thirteen widths 3 + 12 + 8 + 5 + 7 + 7 + 5 +
  // 3 + 4 + 4 + 3 + 3 + 3 = 67, so 68 bytes. A wrong width in the literal fails here rather than
  // in the file comparison.
  ASSERT_EQ(rows.size(), 4u * 68u);
  // The same header (fields, widths, decimals, count) and tail as the base
  // map, with the rows above.
  const std::string tavlo = masked("tavlo.dbf");
  // The dBASE header length is the little-endian 16-bit value at bytes 8 and 9.
  const std::size_t header = static_cast<unsigned char>(tavlo[8]) +
                             256u * static_cast<unsigned char>(tavlo[9]);
  // Only the record bytes may differ from the base map, so the header and whatever follows the
  // records are taken from it unchanged.
  const std::string expected = tavlo.substr(0, header) + rows + tavlo.substr(header + rows.size());
  EXPECT_EQ(masked("overlay.dbf"), expected);
  EXPECT_EQ(read_file("tavlo.dbf"), tavlo_before);
  EXPECT_TRUE(file_exists("so1.idx"));
  EXPECT_TRUE(file_exists("so3.idx"));
}

struct WeightCase {
  const char* name;
  FieldSpec weight;
  std::vector<std::string> stored;  // for 1, 3, 7, 15 records and for none
};

TEST(JournalOverlay, WeightIsTheBase4LogarithmOfCountPlusOneInTheFieldsDecimals) {
  const std::vector<WeightCase> cases = {
      {"two decimals", {"weight", 'N', 6, 2}, {"  0.50", "  1.00", "  1.50", "  2.00", "  0.01"}},
      {"one decimal", {"weight", 'N', 4, 1}, {" 0.5", " 1.0", " 1.5", " 2.0", " 0.0"}},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<FieldSpec> layout = base_map_layout();
    // Position 5 of the base map layout is the weight field; only its width and decimals change
    // between cases.
    layout[5] = c.weight;
    make_table("tavlo.dbf", layout,
               {journal(1, "A", "a", 0, 0), journal(2, "B", "b", 0, 0), journal(3, "C", "c", 0, 0),
                journal(4, "D", "d", 0, 0), journal(5, "E", "e", 0, 0)});
    std::vector<std::string> sources;
    // The sources are listed out of title order, yet npubl comes out in base map order A to E, so
    // counts go by title and not by position in the core table.
    const std::pair<const char*, std::size_t> counts[] = {{"D", 15}, {"B", 3}, {"C", 7}, {"A", 1}};
    for (const auto& [title, n] : counts) sources.insert(sources.end(), n, title);
    make_core(sources);

    journal_overlay();

    EXPECT_EQ(column("weight"), c.stored);
    EXPECT_EQ(column("npubl"),
              (std::vector<std::string>{"     1", "     3", "     7", "    15", "     0"}));
    // Journals with records keep the cluster of their base map row; only the journal without
    // records gets the fixed 1000.
    EXPECT_EQ(column("cluster"),
              (std::vector<std::string>{"    7", "    7", "    7", "    7", " 1000"}));
  }
}

// Only the first 100 characters count: titles that differ at the 101st character match, and those
// that differ at the 100th do not. Case folding covers A to Z only, so bytes above 127 must be
// equal. A missing or extra character, including a doubled blank, prevents a match.
TEST(JournalOverlay, MatchesTheFirst100CharactersIgnoringTheCaseOfAToZ) {
  const std::string long99(99, 'q');
  const std::string long100(100, 'q');
  struct Case {
    std::string source, title;
    bool matched;
  };
  const std::vector<Case> cases = {
      {"Journal of Things", "JOURNAL OF THINGS", true},
      {"JOURNAL OF THINGS", "journal of things", true},
      {"Journal of Thing", "Journal of Things", false},
      {"Journal of Things", "Journal of Thing", false},
      {"Journal of  Things", "Journal of Things", false},
      {long100 + "X", long100 + "Y", true},
      {long99 + "X", long99 + "Y", false},
      {"\xe9tudes", "\xc9TUDES", false},
      {"", "", true},
      {"", "Nature", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " / " + c.title);
    TempDir dir;
    std::vector<FieldSpec> layout = base_map_layout();
    // Widened to 120 so the 101-character titles are stored whole, and the 100-character limit
    // tested is the matcher's, not the field's.
    layout[1].width = 120;
    make_table("tavlo.dbf", layout, {journal(1, c.title, "t", 0, 0)});
    make_core({c.source});
    journal_overlay();
    EXPECT_EQ(column("npubl"), std::vector<std::string>{c.matched ? "     1" : "     0"});
  }
}

// The three blank sources are not adjacent in the core table, yet they add up to 3 for the first
// blank title. The second blank title gets 0, like the repeated title in the first test.
TEST(JournalOverlay, BlankSourcesFormOneRunThatCountsOnlyTowardABlankTitle) {
  TempDir dir;
  make_table("tavlo.dbf", base_map_layout(),
             {journal(1, "Nature", "n", 0, 0), journal(2, "", "blank", 0, 0),
              journal(3, "", "blank again", 0, 0)});
  make_core({"", "Nature", "", ""});
  journal_overlay();
  EXPECT_EQ(column("npubl"), (std::vector<std::string>{"     1", "     3", "     0"}));
}

TEST(JournalOverlay, NarrowTitleFieldLetsTheLaterRunReplaceTheEarlierCount) {
  TempDir dir;
  std::vector<FieldSpec> layout = base_map_layout();
  // With width 10 the stored title is "Abcdefghij", which every source title matches over its
  // first 10 characters.
  layout[1].width = 10;
  make_table("tavlo.dbf", layout, {journal(1, "Abcdefghij", "a", 0, 0)});
  // Both source titles agree over the field's 10 characters; "... ONE" sorts
  // first, so the single record of "... two" decides.
  make_core({"abcdefghij two", "ABCDEFGHIJ one", "Abcdefghij One"});
  journal_overlay();
  // The earlier run held two records; the result 1, with weight log4 2 = 0.50, shows that the
  // later count replaced it instead of adding up to 3.
  EXPECT_EQ(column("npubl"), std::vector<std::string>{"     1"});
  EXPECT_EQ(column("weight"), std::vector<std::string>{"  0.50"});
}

TEST(JournalOverlay, EmptyTablesGiveAnEmptyOverlayOrOnlyJournalsWithoutRecords) {
  {
    TempDir dir;
    make_table("tavlo.dbf", base_map_layout(), {});
    make_core({"Nature"});
    journal_overlay();
    // An empty base map gives an overlay without rows, whatever the core holds.
    EXPECT_TRUE(column("npubl").empty());
  }
  {
    TempDir dir;
    make_table("tavlo.dbf", base_map_layout(), {journal(1, "Nature", "n", 0, 0)});
    // An empty core still writes every base map row, with the fixed values of a journal without
    // records.
    make_core({});
    journal_overlay();
    EXPECT_EQ(column("npubl"), std::vector<std::string>{"     0"});
    // citedj is cleared to blanks over its whole 40-character width.
    EXPECT_EQ(column("citedj"), std::vector<std::string>{std::string(40, ' ')});
  }
}

// Overwrites `bytes.size()` bytes of a file at `offset`.
void patch(const std::string& path, std::size_t offset, const std::string& bytes) {
  std::string all = read_file(path);
  all.replace(offset, bytes.size(), bytes);
  write_file(path, all);
}

// One bad base map: make builds it in the current directory, and message is the exact error text
// the run must end with.
struct BadBaseMap {
  std::string name;
  std::function<void()> make;
  std::string message;
  bool overlay_made;  // whether the run got as far as writing overlay.dbf
};

std::vector<BadBaseMap> bad_base_maps() {
  std::vector<BadBaseMap> cases;
  // The lambda makes nothing, so tavlo.dbf is absent and the message carries the system's error
  // text.
  cases.push_back({"missing file", [] {}, "cannot open tavlo.dbf: No such file or directory", false});
  cases.push_back({"not a table", [] { write_file("tavlo.dbf", "id,title\n1,Nature\n"); },
                   "tavlo.dbf: not a dBASE table (shorter than a header)", false});
  cases.push_back({"empty file", [] { write_file("tavlo.dbf", ""); },
                   "tavlo.dbf: not a dBASE table (shorter than a header)", false});
  cases.push_back({"record count beyond the file",
                   [] {
                     make_table("tavlo.dbf", base_map_layout(), {journal(1, "Nature", "n", 0, 0)});
                     // Bytes 4 to 7 hold the record count, little-endian; 0x2710 is 10000, far
                     // more records than the one the file holds.
                     patch("tavlo.dbf", 4, std::string("\x10\x27\0\0", 4));
                   },
                   "tavlo.dbf: not a dBASE table (record count 10000 runs past the end of the file)", false});
  cases.push_back({"header length beyond the file",
                   [] {
                     make_table("tavlo.dbf", base_map_layout(), {});
                     // Bytes 8 and 9 hold the header length; 0x7fff is 32767, longer than a table
                     // without records.
                     patch("tavlo.dbf", 8, std::string("\xff\x7f", 2));
                   },
                   "tavlo.dbf: not a dBASE table (header longer than the file)", false});
  cases.push_back({"record length not the sum of the widths",
                   [] {
                     make_table("tavlo.dbf", base_map_layout(), {journal(1, "Nature", "n", 0, 0)});
                     // Bytes 10 and 11 hold the record length, here 5, which no longer equals the
                     // deletion byte plus the field widths.
                     patch("tavlo.dbf", 10, std::string("\x05\0", 2));
                   },
                   "tavlo.dbf: not a dBASE table (record length 5 does not match its fields)", false});
  // Every required field, left out in turn.
  const std::vector<FieldSpec> full = base_map_layout();
  // Each pass drops one field from the full layout, and the expected error names it in capitals.
  for (std::size_t i = 0; i < full.size(); ++i) {
    std::vector<FieldSpec> layout = full;
    layout.erase(layout.begin() + static_cast<long>(i));
    std::string upper_name;
    for (char ch : full[i].name) upper_name.push_back(static_cast<char>(std::toupper(ch)));
    cases.push_back({"without " + full[i].name,
                     [layout] { make_table("tavlo.dbf", layout, {}); },
                     "tavlo.dbf: no field " + upper_name, false});
  }
  struct Retyped {
    std::size_t pos;
    FieldSpec field;
    const char* message;
  };
  // Text fields must be of type C and numeric ones N or F; pos is the field's index in the base
  // map layout.
  const Retyped retyped[] = {
      {1, {"title", 'N', 10, 0}, "tavlo.dbf: field TITLE has type N, expected one of C"},
      {2, {"citedj", 'D', 8, 0}, "tavlo.dbf: field CITEDJ has type D, expected one of C"},
      {3, {"x", 'C', 8, 0}, "tavlo.dbf: field X has type C, expected one of NF"},
      {6, {"npubl", 'L', 1, 0}, "tavlo.dbf: field NPUBL has type L, expected one of NF"},
      {11, {"blue", 'C', 3, 0}, "tavlo.dbf: field BLUE has type C, expected one of NF"}};
  for (const Retyped& r : retyped) {
    std::vector<FieldSpec> layout = full;
    layout[r.pos] = r.field;
    cases.push_back({r.field.name + " of type " + r.field.type,
                     [layout] { make_table("tavlo.dbf", layout, {}); }, r.message, false});
  }
  // Fields too narrow for the values the overlay stores.
  cases.push_back({"npubl too narrow for the count",
                   [] {
                     std::vector<FieldSpec> layout = base_map_layout();
                     // Index 6 is npubl. The twelve core records of "Nature" need two digits, and
                     // this check fails only after overlay.dbf was created, so overlay_made is
                     // true.
                     layout[6].width = 1;
                     make_table("tavlo.dbf", layout, {journal(1, "Nature", "n", 0, 0)});
                   },
                   "tavlo.dbf: field NPUBL (N 1.0) is too narrow for the value 12", true});
  cases.push_back({"cluster too narrow for 1000",
                   [] {
                     std::vector<FieldSpec> layout = base_map_layout();
                     // Science has no core records, so its cluster gets the fixed 1000, four
                     // digits in a three-digit field.
                     layout[7].width = 3;
                     make_table("tavlo.dbf", layout, {journal(1, "Science", "s", 0, 0)});
                   },
                   "tavlo.dbf: field CLUSTER (N 3.0) is too narrow for the value 1000", true});
  return cases;
}

TEST(JournalOverlay, ABadBaseMapEndsTheRunWithAnErrorNamingFileAndProblem) {
  for (const BadBaseMap& c : bad_base_maps()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The core table exists in every case, with 12 records of "Nature", so each error comes from
    // the base map; the 12 is the count the npubl case must store.
    make_core(std::vector<std::string>(12, "Nature"));
    c.make();
    EXPECT_EQ(error_of(journal_overlay), c.message);
    // A case whose problem shows only while values are stored leaves overlay.dbf behind; every
    // other case stops before creating it.
    EXPECT_EQ(file_exists("overlay.dbf"), c.overlay_made);
  }
}

TEST(JournalOverlay, MissingCoreTableIsAnError) {
  TempDir dir;
  make_table("tavlo.dbf", base_map_layout(), {});
  // Even with a valid empty base map, the run needs core.dbf and stops with the system's error
  // text when it is absent.
  EXPECT_EQ(error_of(journal_overlay), "cannot open core.dbf: No such file or directory");
}

}  // namespace
}  // namespace w2d::test
