// Tests of the keyword and category tables: the item-by-item split of core's
// de, id and wc into de.dbf, id.dbf and wc.dbf, and the tables' structures.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "import/output_tables.h"
#include "import/stages.h"

namespace w2d::test::outputs {
namespace {

// An expected de.dbf or id.dbf row: the blank deletion flag, NR in 8 bytes, the item in 80 and its
// position as a 4-wide number, 1 + 8 + 80 + 4 = 93 bytes as the record length below.
std::string keyword_row(const std::string& nr, const std::string& item, long position) {
  return " " + pad(nr, 8) + pad(item, 80) + num(position, 4);
}

// As keyword_row but with a 60-byte item, giving the 73-byte wc.dbf record.
std::string category_row(const std::string& nr, const std::string& item, long position) {
  return " " + pad(nr, 8) + pad(item, 60) + num(position, 4);
}

// One list as stored in a core field, and the items it must yield with their 1-based positions.
struct SplitCase {
  const char* name;
  std::string list;
  std::vector<std::pair<std::string, long>> items;  // item as stored, position
};

// gtest prints a failing parameter with this, so only the case name shows.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// The byte after each semicolon is skipped, so "SOLAR;CELLS" yields "ELLS" and the second of two
// semicolons vanishes; a byte that begins a UTF-8 character is kept, and an empty item still takes
// a position.
const SplitCase kSplits[] = {
    {"three items", "SOLAR CELLS; THIN FILMS; ZINC OXIDE", {{"SOLAR CELLS", 1}, {"THIN FILMS", 2}, {"ZINC OXIDE", 3}}},
    {"single item", "SOLAR CELLS", {{"SOLAR CELLS", 1}}},
    {"empty list", "", {}},
    {"semicolon at the end", "SOLAR; CELLS;", {{"SOLAR", 1}, {"CELLS", 2}}},
    {"semicolon and blank at the end", "SOLAR; CELLS; ", {{"SOLAR", 1}, {"CELLS", 2}}},
    {"no blank after the semicolon", "SOLAR;CELLS", {{"SOLAR", 1}, {"ELLS", 2}}},
    {"two semicolons", "SOLAR;;CELLS", {{"SOLAR", 1}, {"CELLS", 2}}},
    {"blank item between", "SOLAR; ; CELLS", {{"SOLAR", 1}, {"", 2}, {"CELLS", 3}}},
    {"leading semicolon", "; SOLAR", {{"", 1}, {"SOLAR", 2}}},
    {"two blanks before the last item", "SOLAR;  CELLS", {{"SOLAR", 1}}},
    {"two blanks before a middle item", "SOLAR;  CELLS; FILMS", {{"SOLAR", 1}, {" CELLS", 2}, {"FILMS", 3}}},
    {"leading blank", " SOLAR; CELLS", {}},
    {"split sign stays", "SOLAR CE|||; LLS", {{"SOLAR CE|||", 1}, {"LLS", 2}}},
    {"a character right after the semicolon stays whole", "SOLAR;\xC3\x89TAIN; CELLS",
     {{"SOLAR", 1}, {"\xC3\x89TAIN", 2}, {"CELLS", 3}}},
    {"a 3-byte character right after the semicolon stays whole", "SOLAR;\xE5\xA4\xAA\xE9\x98\xB3",
     {{"SOLAR", 1}, {"\xE5\xA4\xAA\xE9\x98\xB3", 2}}},
    {"a Latin-1 byte right after the semicolon is dropped", "SOLAR;\xC9TAIN", {{"SOLAR", 1}, {"TAIN", 2}}},
};

class KeywordSplit : public ::testing::TestWithParam<SplitCase> {};

// Each list goes through all three tables: de and id store it as keywords,
// wc as categories.
TEST_P(KeywordSplit, SplitsEveryListItemByItem) {
  TempDir dir;
  // Given empty, as the structures of de.dbf and id.dbf follow it.
  make_author_table("au.dbf", {});
  const std::string& list = GetParam().list;
  // Records n1 and n3 hold rows around the tested n2, so its rows must keep their record number
  // and start their positions at 1.
  make_core({{{"de", "FIRST"}}, {{"de", list}, {"id", list}, {"wc", list}}, {{"id", "LAST"}}});
  keyword_tables();

  std::vector<std::string> keywords, categories;
  for (const auto& [item, position] : GetParam().items) {
    keywords.push_back(keyword_row("n2", item, position));
    categories.push_back(category_row("n2", item, position));
  }
  // FIRST leads de.dbf and LAST ends id.dbf; wc.dbf holds only the tested list.
  std::vector<std::string> de = keywords, id = keywords;
  de.insert(de.begin(), keyword_row("n1", "FIRST", 1));
  id.push_back(keyword_row("n3", "LAST", 1));
  EXPECT_EQ(read_dbf("de.dbf").records, de);
  EXPECT_EQ(read_dbf("id.dbf").records, id);
  EXPECT_EQ(read_dbf("wc.dbf").records, categories);
}

// Case names hold blanks, which gtest does not allow in test names, so each is named by its index.
INSTANTIATE_TEST_SUITE_P(Cases, KeywordSplit, ::testing::ValuesIn(kSplits),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(KeywordTables, LongItemsAreCutToTheirField) {
  TempDir dir;
  make_author_table("au.dbf", {});
  const std::string long_item(100, 'K');
  // The 100-byte item is longer than both the 80-byte keyword field and the 60-byte category
  // field.
  make_core({{{"de", long_item}, {"wc", long_item}}, {{"de", "A; " + long_item}, {"wc", "A; " + long_item}}});
  keyword_tables();
  EXPECT_EQ(read_dbf("de.dbf").records,
            (std::vector<std::string>{keyword_row("n1", long_item, 1), keyword_row("n2", "A", 1),
                                      keyword_row("n2", long_item, 2)}));
  EXPECT_EQ(read_dbf("wc.dbf").records,
            (std::vector<std::string>{category_row("n1", long_item, 1), category_row("n2", "A", 1),
                                      category_row("n2", long_item, 2)}));
}

TEST(KeywordTables, StructuresFollowTheAuthorTable) {
  TempDir dir;
  make_author_table("au.dbf", {{"n1", "Smith, J"}});
  make_core({});
  // Tables of an earlier run are replaced.
  for (const char* old : {"de.dbf", "id.dbf", "wc.dbf"}) make_author_table(old, {{"n9", "OLD"}});
  keyword_tables();

  const std::vector<std::string> author_fields{"NR C 8 0", "AU C 80 0", "AUNR N 4 0"};
  for (const char* path : {"de.dbf", "id.dbf"}) {
    SCOPED_TRACE(path);
    const DbfFile table = read_dbf(path);
    EXPECT_EQ(table.version, 0x03);
    EXPECT_EQ(table.descriptors, author_fields);
    // 32 header bytes, 32 for each of the three descriptors and one terminator: 129.
    EXPECT_EQ(table.header_length, 129u);
    EXPECT_EQ(table.record_length, 93u);
    EXPECT_TRUE(table.records.empty());
  }
  const DbfFile categories = read_dbf("wc.dbf");
  EXPECT_EQ(categories.descriptors, (std::vector<std::string>{"NR C 8 0", "WC C 60 0", "WCNR N 4 0"}));
  EXPECT_EQ(categories.header_length, 129u);
  EXPECT_EQ(categories.record_length, 73u);

  // The structure rows from which wc.dbf was made stay in temp.dbf.
  const DbfFile structure = read_dbf("temp.dbf");
  // One row per field: name in 10 bytes, type in 1, length in 3, decimals in 4.
  EXPECT_EQ(structure.records, (std::vector<std::string>{" NR        C  8   0", " WC        C 60   0",
                                                          " WCNR      N  4   0"}));
}

}  // namespace
}  // namespace w2d::test::outputs
