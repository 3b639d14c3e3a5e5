// The record walk and the core rows: one core.dbf row per record, keyed
// n1, n2, ..., with the fields from tagged lines cut to their widths.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "import/import_fixture.h"
#include "import/record_walk.h"
#include "import/stages.h"
#include "platform/table.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::pad;
using test::right;
using test::TempDir;
using test::text_of;

// Checks every field of every core row: `expected` gives, per row, the fields
// that are not blank (character fields unpadded, numbers as digits); every
// other character field must be blank, `tc` and `nref` 0 and `ab` empty.
void expect_core_rows(const std::vector<std::map<std::string, std::string>>& expected) {
  Table core("core.dbf");
  std::vector<Field> fields = core.fields();
  core.close();
  const auto rows = test::table_rows("core.dbf");
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r + 1));
    ASSERT_EQ(rows[r].size(), fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
      std::string name = fields[f].name;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      SCOPED_TRACE(name);
      const auto it = expected[r].find(name);
      const auto width = static_cast<std::size_t>(fields[f].width);
      if (fields[f].type == 'M') {
        EXPECT_EQ(rows[r][f], it == expected[r].end() ? "" : it->second);
      } else if (fields[f].type == 'N') {
        EXPECT_EQ(rows[r][f], right(it == expected[r].end() ? "0" : it->second, width));
      } else {
        EXPECT_EQ(rows[r][f], pad(it == expected[r].end() ? "" : it->second, width));
      }
    }
  }
}

// Header lines, one of them with a tag that holds "PT" in another form, two
// "PT " lines in a row, and a last "PT " line that gets no row.
TEST(CorePass, RecordWalkFindsRecordsAndKeys) {
  TempDir dir;
  std::string input = "FN Clarivate Analytics Web of Science\nVR 1.0\nXPT header\nPY 1900\n";
  std::vector<std::map<std::string, std::string>> expected;
  for (int k = 1; k <= 10; ++k) {
    input += "PT J\n";
    if (k == 3) {  // a record without lines
      expected.push_back({{"nr", "n3"}});
      continue;
    }
    input += "PY " + std::to_string(2000 + k) + "\nER\n\n";
    expected.push_back({{"nr", "n" + std::to_string(k)}, {"py", std::to_string(2000 + k)}});
  }
  input += "EF\nPT J\n";
  test::run_import(input, ImportStage::core);
  expect_core_rows(expected);
}

TEST(CorePass, NoStartLineGivesNoRows) {
  for (const char* input : {"", "FN x\nXPT y\nER\n", "PT J\n"}) {
    SCOPED_TRACE(input);
    TempDir dir;
    test::run_import(input, ImportStage::core);
    expect_core_rows({});
  }
}

TEST(CorePass, FieldsAreCutToTheirWidths) {
  TempDir dir;
  // "PT J\n" and the filler line fill the first block, so the RP line begins
  // a block and is broken after its first 100 and 200 bytes; joined again
  // and with its continuation line it runs past the field's 254 bytes.
  const std::string rp = text_of(247, 'A');
  std::string input = "PT J\nXX " + std::string(91, 'x') + "\n";
  ASSERT_EQ(input.size(), 100u);
  input += "RP " + rp + "\n   Univ Xyz\n";
  input += "LA EnglishEnglishEnglish\n";
  input += "   continuation lines are not read\n";
  input += "DT " + text_of(60) + "\n";
  input += "SN 1234-5678-ABCDEFGHIJ\n";
  input += "PU " + text_of(60, 'A') + "\n";
  input += "BP 123456789012\n";
  input += "EP e234567890123\n";
  input += "PG 12345\n";
  input += "J9 " + text_of(45) + "\n";
  input += "PY 1999\nPY 2001\n";
  input += "PD JAN 15\n";
  input += "VL 12\n";
  input += "IS 1234567\n";
  input += "UT WOS:" + std::string(31, '0') + "\n";
  input += "DE first line; keyword\n   second line\n";
  input += "TC 12\n";
  input += "NR 0038\n";
  input += "C1 [A, B] Somewhere\nER\n";
  test::run_import(input, ImportStage::core);
  expect_core_rows({{
      {"nr", "n1"},
      {"rp", rp + " Univ X"},
      {"la", "EnglishEng"},
      {"dt", text_of(50)},
      {"sn", "1234-5678-ABCDE"},
      {"pu", text_of(50, 'A')},
      {"bp", "1234567890"},
      {"ep", "e234567890"},
      {"pg", "123"},
      {"j9", text_of(40)},
      {"py", "2001"},
      {"pd", "JAN 15"},
      {"vl", "12"},
      {"is", "12345"},
      {"ut", "WOS:" + std::string(26, '0')},
      {"de", "first line; keyword second line"},
      {"tc", "12"},
      {"nref", "38"},
  }});
}

// Counts are read by their leading number; a count too large for its field
// is held at the largest value that fits.
TEST(CorePass, CountsAreReadAsNumbers) {
  struct Case {
    const char* tc;
    const char* nr;
    const char* want_tc;
    const char* want_nref;
  };
  const Case cases[] = {
      {"12", "0038", "12", "38"},
      {"abc", "  7  ", "0", "7"},
      {"1234567", "123456", "999999", "99999"},
      {"999999", "99999", "999999", "99999"},
      {"-5", "12.5", "-5", "13"},
      {" 1e3", "\t4x", "1", "4"},
      {"-9999999", "", "-99999", "0"},
  };
  TempDir dir;
  std::string input;
  std::vector<std::map<std::string, std::string>> expected;
  int k = 0;
  for (const Case& c : cases) {
    input += std::string("PT J\nTC ") + c.tc + "\nNR " + c.nr + "\nER\n";
    expected.push_back({{"nr", "n" + std::to_string(++k)}, {"tc", c.want_tc}, {"nref", c.want_nref}});
  }
  input += "PT J\nER\n";  // no TC and no NR line
  expected.push_back({{"nr", "n" + std::to_string(++k)}});
  test::run_import(input, ImportStage::core);
  expect_core_rows(expected);
}

TEST(CorePass, KeysHoldAtMostSevenDigits) {
  std::string key;
  record_key(1, key);
  EXPECT_EQ(key, "n1");
  record_key(10, key);
  EXPECT_EQ(key, "n10");
  record_key(kMaxRecords, key);
  EXPECT_EQ(key, "n9999999");
  EXPECT_EQ(test::error_of([&] { record_key(kMaxRecords + 1, key); }),
            "core.dbf: more than 9999999 records; the record key nr holds at most seven digits");
}

}  // namespace
}  // namespace w2d
