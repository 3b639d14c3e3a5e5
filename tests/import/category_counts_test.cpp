// Tests of the subject-category counts: wc10.dbf with the fixed list, the
// count of wc.dbf's categories by prefix, temp.dbf and "wc10.vec".
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "import/category_names.h"
#include "import/output_tables.h"
#include "import/stages.h"
#include "platform/index.h"

namespace w2d::test::outputs {
namespace {

// Gives each test a temporary folder, dir_, where the stage writes its tables and files.
class CategoryCounts : public ::testing::Test {
 protected:
  TempDir dir_;
};

// The expected wc10.dbf rows and "wc10.vec" for counts by name.
void expect_counts(const std::map<std::string, long>& counts) {
  std::vector<std::string> rows;
  // The vector text is a header naming 224 vertices, then one count per line and a final newline.
  // With every count 0 that is 14 + 224 × 2 + 1 = 463 bytes.
  std::string vec = "\n*Vertices 224";
  for (std::string_view name : kCategoryNames) {
    const auto it = counts.find(std::string(name));
    const long count = it == counts.end() ? 0 : it->second;
    // A row is a blank, the name padded to 60 bytes and a six-byte count. A zero count is six
    // blanks here but 0 in the vector file.
    rows.push_back(" " + pad(name, 60) + (count == 0 ? std::string(6, ' ') : num(count, 6)));
    vec += "\n" + std::to_string(count);
  }
  vec += "\n";
  EXPECT_EQ(read_dbf("wc10.dbf").records, rows);
  EXPECT_EQ(read_file("wc10.vec"), vec);
}

TEST(CategoryNames, AreDistinctAndInIndexOrder) {
  // 224 is also the vertex count that the vector header announces.
  ASSERT_EQ(kCategoryNames.size(), 224u);
  std::set<std::string> padded;
  for (std::string_view name : kCategoryNames) {
    EXPECT_GE(name.size(), 3u);
    EXPECT_LE(name.size(), 48u);
    padded.insert(pad(name, 60));
  }
  std::vector<std::string> in_list_order;
  for (std::string_view name : kCategoryNames) in_list_order.push_back(pad(name, 60));
  // The set sorts the padded names and drops repeats, so equality with list order shows the names
  // are distinct and strictly ascending.
  EXPECT_EQ(std::vector<std::string>(padded.begin(), padded.end()), in_list_order);
  EXPECT_EQ(kCategoryNames.front(), "ACOUSTICS");
  EXPECT_EQ(kCategoryNames[222], "WOMEN'S STUDIES");
  EXPECT_EQ(kCategoryNames.back(), "ZOOLOGY");
}

TEST_F(CategoryCounts, NoCategoriesGiveBlankCountsAndA463ByteVector) {
  make_categories({});
  category_counts();
  expect_counts({});
  EXPECT_EQ(read_file("wc10.vec").size(), 463u);

  // The whole table file: header (date bytes masked), two descriptors, the
  // terminator, 224 rows of name and blank count, the end-of-file byte.
  std::string expected("\x03\0\0\0\xE0\0\0\0\x61\0\x43\0", 12);
  expected += std::string(19, '\0') + '\x01';
  expected += std::string("SC\0\0\0\0\0\0\0\0\0C\0\0\0\0\x3C\0", 18) + std::string(14, '\0');
  expected += std::string("NUMBER\0\0\0\0\0N\0\0\0\0\x06\0", 18) + std::string(14, '\0');
  expected += '\x0D';
  // The leading blank of each row is the dBASE mark of a record that is not deleted.
  for (std::string_view name : kCategoryNames) expected += " " + pad(name, 60) + std::string(6, ' ');
  expected += '\x1A';
  const std::string written = masked("wc10.dbf");
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_EQ(written, expected);
  // temp.dbf is left with one row per field of wc10.dbf, giving its name, type and width.
  EXPECT_EQ(read_dbf("temp.dbf").records, (std::vector<std::string>{" sc        c 60    ", " number    n  6    "}));

  // sc.idx is left in the folder; every name finds its own row.
  Table categories("wc10.dbf");
  // The rows are already in name order, so the index built here on sc maps the k-th key to record
  // k + 1.
  const Index names = Index::build(categories, "sc", "check.idx");
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(names.recno(k), k + 1);
  EXPECT_TRUE(std::filesystem::exists("sc.idx"));
}

struct CountCase {
  const char* name;
  std::vector<std::string> categories;
  std::map<std::string, long> counts;
};

// GoogleTest finds PrintTo by argument lookup and shows the case name in failure messages.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

// In these cases a text counts under the first list name that begins with its upper-case form, so
// 'Physics' lands on PHYSICS, APPLIED and 'A' on ACOUSTICS. Trailing blanks are ignored. A leading
// blank, an empty text or a text longer than the name it begins counts nowhere.
const CountCase kCountCases[] = {
    {"exact names in any case",
     {"Psychology", "Physics, Applied", "Agricultural Economics & Policy", "Women's Studies"},
     {{"PSYCHOLOGY", 1}, {"PHYSICS, APPLIED", 1}, {"AGRICULTURAL ECONOMICS & POLICY", 1}, {"WOMEN'S STUDIES", 1}}},
    {"names that begin longer names",
     {"History", "History of Social Sciences", "History & Philosophy of Science", "Business", "Transportation"},
     {{"HISTORY", 1},
      {"HISTORY OF SOCIAL SCIENCES", 1},
      {"HISTORY & PHILOSOPHY OF SCIENCE", 1},
      {"BUSINESS", 1},
      {"TRANSPORTATION", 1}}},
    {"prefixes count under the first name they begin",
     {"Physics", "Computer Science", "Engineering", "A"},
     {{"PHYSICS, APPLIED", 1},
      {"COMPUTER SCIENCE, ARTIFICIAL INTELLIGENCE", 1},
      {"ENGINEERING, AEROSPACE", 1},
      {"ACOUSTICS", 1}}},
    {"texts that begin no name count nowhere",
     {"Green & Sustainable Science & Technology", "Acoustics, Applied", " Acoustics", "", "   "},
     {}},
    {"every row counts once", {"Zoology", "ZOOLOGY", "zoology  ", "Law"}, {{"ZOOLOGY", 3}, {"LAW", 1}}},
};

class CategoryCount : public CategoryCounts, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CategoryCount, CountsEachRowUnderItsName) {
  make_categories(GetParam().categories);
  category_counts();
  expect_counts(GetParam().counts);
}

// Names the instances case0 to case4 by index, since the descriptions hold blanks that test names
// cannot.
INSTANTIATE_TEST_SUITE_P(Cases, CategoryCount, ::testing::ValuesIn(kCountCases),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST_F(CategoryCounts, SecondRunStartsFromZero) {
  make_categories({"Law", "Law"});
  category_counts();
  make_categories({"Law"});
  category_counts();
  // The first run's two LAW rows must not add to the second run's one.
  expect_counts({{"LAW", 1}});
}

// A count beyond the field's six digits: the table marks the overflow, the
// vector file keeps the exact count.
TEST_F(CategoryCounts, CountAboveTheFieldWidth) {
  make_categories(std::vector<std::string>(1'000'000, "Ethics"));
  category_counts();
  const DbfFile table = read_dbf("wc10.dbf");
  // Ethics is row 78 counting from zero. 1000000 does not fit six digits, so the field is filled
  // with asterisks.
  EXPECT_EQ(table.records[78], " " + pad("ETHICS", 60) + "******");
  const std::string vec = read_file("wc10.vec");
  EXPECT_NE(vec.find("\n1000000\n"), std::string::npos);
  // Six bytes more than the empty vector: the seven digits of 1000000 replace a single 0.
  EXPECT_EQ(vec.size(), 463u + 6u);
}

}  // namespace
}  // namespace w2d::test::outputs
