// The record walk that the four passes share: where records begin and end,
// which key each record gets, and the line table's fields found by name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "import/layouts.h"
#include "import/record_walk.h"
#include "platform/table.h"
#include "kit/tables.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::TempDir;

// A line table with its fields in the other order than generate() makes
// them, so that a walk reading fields by position would read the tag as
// the value.
void make_lines(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::vector<test::TableRow> rows;
  for (const auto& [tag, value] : lines) rows.push_back({tag, value});
  test::make_table("data.dbf", test::fields_of(kLineLayout, {"fieldn", "data"}), rows);
}

// Each record as "key:" and its lines as tag and value without trailing
// blanks, separated by "/".
std::vector<std::string> walk_all(RecordWalk& walk) {
  std::vector<std::string> records;
  while (walk.next_record()) {
    std::string record = std::string(walk.vnr()) + ":";
    for (bool first = true; walk.in_record(); walk.next(), first = false) {
      std::string value(walk.value());
      value.erase(value.find_last_not_of(' ') + 1);
      record += (first ? "" : "/") + std::string(walk.tag()) + value;
    }
    records.push_back(record);
  }
  return records;
}

// Header lines (one with a tag that holds "PT" in another form) are never
// read; two "PT " lines in a row give a record without lines; a last "PT "
// line gives no record.
const std::vector<std::pair<std::string, std::string>> kLines = {
    {"FN ", "Web of Science"}, {"XPT", "header"}, {"PT ", "J"}, {"AU ", "Doe, A"}, {"   ", "Roe, B"},
    {"PT ", "J"},              {"PT ", "B"},      {"TI ", "T"}, {"PT ", "J"},
};

TEST(RecordWalk, CorePassNumbersTheRecords) {
  TempDir dir;
  make_lines(kLines);
  Table lines("data.dbf");
  RecordWalk walk(lines);
  EXPECT_EQ(walk_all(walk), (std::vector<std::string>{"n1:AU Doe, A/   Roe, B", "n2:", "n3:TI T"}));
}

// The later passes take the keys of the core rows in order, as stored; a
// record beyond the last core row gets the blank key.
TEST(RecordWalk, LaterPassesTakeTheKeysOfTheCoreRows) {
  TempDir dir;
  make_lines(kLines);
  test::make_table("core.dbf", test::fields_of(kCoreLayout, {"nr"}), {{"k1"}, {"k2"}});
  Table lines("data.dbf");
  Table core("core.dbf");
  RecordWalk walk(lines, core);
  EXPECT_EQ(walk_all(walk), (std::vector<std::string>{"k1      :AU Doe, A/   Roe, B", "k2      :", "        :TI T"}));
}

TEST(RecordWalk, NoRecordLineGivesNoRecord) {
  for (const auto& lines : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {}, {{"FN ", "x"}, {"XPT", "y"}, {"AU ", "Doe, A"}}, {{"PT ", "J"}}}) {
    SCOPED_TRACE(lines.size());
    TempDir dir;
    make_lines(lines);
    Table table("data.dbf");
    RecordWalk walk(table);
    EXPECT_FALSE(walk.next_record());
  }
}

TEST(RecordWalk, LineTableWithoutItsFieldsIsAnError) {
  const std::vector<std::pair<std::vector<FieldSpec>, std::string>> cases = {
      {{{"data", 'C', 210, 0}}, "data.dbf: no field FIELDN"},
      {{{"fieldn", 'C', 3, 0}}, "data.dbf: no field DATA"},
      {{{"data", 'C', 210, 0}, {"fieldn", 'C', 4, 0}}, "data.dbf: field FIELDN is not 3 wide"},
      {{{"data", 'N', 10, 0}, {"fieldn", 'C', 3, 0}}, "data.dbf: field DATA has type N, expected one of C"},
  };
  for (const auto& [fields, message] : cases) {
    SCOPED_TRACE(message);
    TempDir dir;
    create_table("data.dbf", fields).close();
    Table lines("data.dbf");
    EXPECT_EQ(test::error_of([&lines] { RecordWalk walk(lines); }), message);
  }
}

}  // namespace
}  // namespace w2d
