// Tests of the record list "batch.txt": one bar-ended line per core row with
// journal, year, volume, first page, first author and key; and of the stage
// that makes the category counts and then the record list, as a whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "import/output_tables.h"
#include "import/stages.h"
#include "support/test_support.h"

namespace w2d::test::outputs {
namespace {

using Authors = std::vector<std::pair<std::string, std::string>>;

// Each test gets its own TempDir, held for as long as the test runs. The tests write and read
// their tables and files by relative names such as core.dbf and batch.txt.
class RecordList : public ::testing::Test {
 protected:
  TempDir dir_;
};

// One parameter of RecordLines holds the core rows and the au.dbf (key, author) rows to build, and
// the exact bytes expected in batch.txt. In that file each line is preceded by a line feed and
// ends with a bar.
struct ListCase {
  const char* name;
  std::vector<Row> core;
  Authors authors;
  std::string batch;
};

// Lets googletest print a parameter as its case name instead of dumping its bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

const Row kInformetrics{{"so", "JOURNAL OF INFORMETRICS"}, {"py", "2012"}, {"vl", "6"}, {"bp", "1"}};

// The cases pin down these rules. An empty core gives an empty list even when author rows exist.
// The author is the first au.dbf row whose key equals the record key exactly, so n1 never takes
// the row of n10. Commas go, and journal and author are lowered while bytes above 127 stay. A
// journal holding & is replaced by its j9 field, and is blank if j9 is blank. Trailing blanks go
// but leading ones stay.
const ListCase kCases[] = {
    {"no core rows", {}, {{"n1", "Smith, J"}}, ""},
    {"one record", {kInformetrics}, {{"n1", "Smith, J"}}, "\njournal of informetrics|2012|6|1|smith j|n1|"},
    {"everything blank, no author", {{{"nr", "n5"}}}, {}, "\n|||||n5|"},
    {"two records, no author rows",
     {kInformetrics, kInformetrics},
     {},
     "\njournal of informetrics|2012|6|1||n1|\njournal of informetrics|2012|6|1||n2|"},
    {"the first of three author lines",
     {kInformetrics},
     {{"n2", "Other, A"}, {"n1", "Smith, J"}, {"n1", "Jones, K"}, {"n1", "Brown, L"}},
     "\njournal of informetrics|2012|6|1|smith j|n1|"},
    {"n1 and n10 keep their own authors",
     {{{"nr", "n1"}}, {{"nr", "n10"}}, {{"nr", "n11"}}},
     {{"n10", "Ten, A"}, {"n1", "One, B"}},
     "\n||||one b|n1|\n||||ten a|n10|\n|||||n11|"},
    {"commas removed, case lowered, accents kept",
     {kInformetrics},
     {{"n1", "Smith, J. A., Jr."}},
     "\njournal of informetrics|2012|6|1|smith j. a. jr.|n1|"},
    {"bytes above 127 stay", {{{"so", "\xC9TUDES"}}}, {{"n1", "M\xDCLLER, \xC9"}}, "\n\xC9tudes||||m\xDCller \xC9|n1|"},
    {"a title with & gives the abbreviation",
     {{{"so", "SCIENCE & PUBLIC POLICY"}, {"j9", "SCI PUBL POLICY"}}, {{"so", "A & B"}}},
     {},
     "\nsci publ policy|||||n1|\n|||||n2|"},
    {"leading blanks stay, only journal and author are lowered",
     {{{"so", " JOURNAL"}, {"py", " 2012"}, {"vl", "12A"}, {"bp", "E12"}}},
     {{"n1", " Smith ,  "}},
     "\n journal| 2012|12A|E12| smith|n1|"},
};

class RecordLines : public RecordList, public ::testing::WithParamInterface<ListCase> {};

TEST_P(RecordLines, WritesOneLinePerRecord) {
  make_core(GetParam().core);
  make_author_table("au.dbf", GetParam().authors);
  record_list();
  EXPECT_EQ(read_file("batch.txt"), GetParam().batch);
  // The stage also leaves nr.idx behind, whatever the number of core rows.
  EXPECT_TRUE(std::filesystem::exists("nr.idx"));
}

// Names the tests case0, case1 and so on by index, because the case names hold blanks and
// punctuation that googletest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Cases, RecordLines, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST_F(RecordList, SecondRunReplacesTheList) {
  make_core({kInformetrics, kInformetrics});
  make_author_table("au.dbf", {});
  record_list();
  make_core({kInformetrics});
  // The second run sees one core row, so the two-line list of the first run must be overwritten
  // rather than appended to.
  record_list();
  EXPECT_EQ(read_file("batch.txt"), "\njournal of informetrics|2012|6|1||n1|");
}

// A record list that cannot be created is reported; the category counts,
// written before it, are complete.
TEST_F(RecordList, ListThatCannotBeCreatedIsReported) {
  make_core({kInformetrics});
  make_author_table("au.dbf", {});
  make_categories({});
  // A directory named batch.txt makes creating the list fail.
  std::filesystem::create_directory("batch.txt");
  EXPECT_EQ(error_of(category_counts_and_record_list), "cannot create batch.txt: Is a directory");
  // 463 bytes is the whole vector with every count zero. That is 14 bytes of line feed plus
  // "*Vertices 224", 448 bytes of 224 line feeds each followed by 0, and one final line feed.
  EXPECT_EQ(read_file("wc10.vec").size(), 463u);
  EXPECT_EQ(read_dbf("wc10.dbf").records.size(), 224u);
}

TEST_F(RecordList, CategoryCountsAndRecordListStageWritesBoth) {
  make_core({kInformetrics});
  make_author_table("au.dbf", {{"n1", "Smith, J"}});
  make_categories({"Information Science & Library Science"});
  category_counts_and_record_list();
  EXPECT_EQ(read_file("batch.txt"), "\njournal of informetrics|2012|6|1|smith j|n1|");
  const std::string vec = read_file("wc10.vec");
  EXPECT_EQ(vec.size(), 463u);
  // INFORMATION SCIENCE & LIBRARY SCIENCE is name 107: its count follows the 108th line feed.
  std::size_t at = 0;
  // The first line feed opens the "*Vertices 224" line, and the count of name k follows line feed
  // k+1. So after skipping 108 line feeds, at points at the count of name 107.
  for (int k = 0; k < 108; ++k) at = vec.find('\n', at) + 1;
  EXPECT_EQ(vec.substr(at, 2), "1\n");
}

}  // namespace
}  // namespace w2d::test::outputs
