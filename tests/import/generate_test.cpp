// The import's empty tables, byte for byte, and the replacement of files left
// by an earlier run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "import/layouts.h"
#include "import/stages.h"
#include "platform/error.h"
#include "platform/table.h"
#include "support/dbf_bytes.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::dbf_file;
using test::DbfField;
using test::masked;
using test::read_file;
using test::TempDir;
using test::write_file;

const std::vector<DbfField> kAu = {{"NR", 'C', 8}, {"AU", 'C', 80}, {"AUNR", 'N', 4}};
const std::vector<DbfField> kCore = {
    {"NR", 'C', 8},   {"TI", 'C', 254}, {"SO", 'C', 154}, {"LA", 'C', 10},  {"DT", 'C', 50},  {"AB", 'M', 10},
    {"SN", 'C', 15},  {"PU", 'C', 50},  {"TC", 'N', 6},   {"BP", 'C', 10},  {"EP", 'C', 10},  {"PG", 'C', 3},
    {"J9", 'C', 40},  {"PY", 'C', 10},  {"PD", 'C', 10},  {"VL", 'C', 10},  {"IS", 'C', 5},   {"UT", 'C', 30},
    {"RP", 'C', 254}, {"DE", 'C', 254}, {"NREF", 'N', 5}, {"WC", 'C', 254}, {"SC", 'C', 254}, {"ID", 'C', 254},
    {"FU", 'C', 254}, {"FX", 'C', 254}, {"PMID", 'C', 20}};

struct Expected {
  const char* file;
  std::vector<DbfField> fields;
};

const std::vector<Expected>& expected() {
  static const std::vector<Expected> e = {
      {"data.dbf", {{"DATA", 'C', 210}, {"FIELDN", 'C', 3}}},
      {"au.dbf", kAu},
      {"af.dbf", kAu},
      {"em.dbf", kAu},
      {"cs.dbf", {{"NR", 'C', 8}, {"CSNR", 'N', 6}, {"CS", 'C', 254}, {"COUNTRY", 'C', 80}}},
      {"cr.dbf", {{"NR", 'C', 8}, {"CR", 'C', 90}, {"JOURNALCR", 'C', 40}, {"DOI", 'C', 90}}},
      {"core.dbf", kCore},
      {"csau.dbf", {{"NR", 'C', 8}, {"AFNR", 'N', 6}, {"CSNR", 'N', 6}}},
  };
  return e;
}

void expect_fresh_tables() {
  for (const Expected& e : expected()) {
    SCOPED_TRACE(e.file);
    EXPECT_EQ(masked(e.file), dbf_file(e.fields, {}));
  }
  EXPECT_EQ(read_file("core.dbt"), std::string("\x01\x00\x00\x00", 4));
  EXPECT_NE(::access("temp.dbf", F_OK), 0);
}

TEST(Generate, MakesEveryTableEmpty) {
  TempDir dir;
  generate();
  expect_fresh_tables();
  // The lengths worked out from the layouts.
  const std::string au = read_file("au.dbf");
  ASSERT_EQ(au.size(), 129u);
  EXPECT_EQ(au[0], '\x03');
  const std::string core = read_file("core.dbf");
  ASSERT_EQ(core.size(), 897u);
  EXPECT_EQ(static_cast<unsigned char>(core[0]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(core[8]) + 256 * static_cast<unsigned char>(core[9]), 897);
  EXPECT_EQ(static_cast<unsigned char>(core[10]) + 256 * static_cast<unsigned char>(core[11]), 2489);
  EXPECT_EQ(core.substr(32 + 5 * 32, 18), std::string("AB\0\0\0\0\0\0\0\0\0M\0\0\0\0\x0a\0", 18));
}

// Tests and tools that make a core table of their own get the layout that
// generate() uses.
TEST(Generate, CoreTableFieldsAreTheCoreLayout) {
  TempDir dir;
  create_table("core.dbf", table_fields(kCoreLayout)).close();
  EXPECT_EQ(masked("core.dbf"), dbf_file(kCore, {}));
}

// So does every other table: made from its layout, it is the table that the
// import makes (generate() for the first six, the keyword and category
// stages for wc.dbf and wc10.dbf).
TEST(Generate, EveryLayoutMakesItsTable) {
  const std::vector<std::pair<Layout, std::vector<DbfField>>> cases = {
      {kLineLayout, expected()[0].fields},
      {kAuthorLayout, kAu},
      {kAddressLayout, expected()[4].fields},
      {kReferenceLayout, expected()[5].fields},
      {kCoreLayout, kCore},
      {kLinkLayout, expected()[7].fields},
      {kCategoryLayout, {{"NR", 'C', 8}, {"WC", 'C', 60}, {"WCNR", 'N', 4}}},
      {kCategoryCountLayout, {{"SC", 'C', 60}, {"NUMBER", 'N', 6}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TempDir dir;
    create_table("t.dbf", table_fields(cases[i].first)).close();
    EXPECT_EQ(masked("t.dbf"), dbf_file(cases[i].second, {}));
  }
}

TEST(Generate, ReplacesTablesOfAnEarlierRun) {
  TempDir dir;
  generate();
  {
    Table core("core.dbf");
    core.append_blank();
    core.set_memo(core.field("ab"), std::string(100000, 'x'));
    core.close();
    Table csau("csau.dbf");
    for (int i = 0; i < 3; ++i) csau.append_blank();
    csau.close();
  }
  ASSERT_GT(read_file("core.dbt").size(), 100000u);
  write_file("au.dbf", "not a table: deleted by name before it is made");
  write_file("temp.dbf", "left over");
  generate();
  expect_fresh_tables();
}

// A csau.dbf that is no table (left cut short, or another program's file) is
// replaced like any other; one that another program holds ends the run.
TEST(Generate, CsauThatIsNoTableIsReplacedAndOneHeldEndsTheRun) {
  TempDir dir;
  write_file("csau.dbf", "some other program's file");
  generate();
  expect_fresh_tables();

  const int fd = ::open("csau.dbf", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(test::error_of(generate), "csau.dbf: in use by another program");
  ::close(fd);
  // The tables made before stay.
  EXPECT_EQ(masked("core.dbf"), dbf_file(kCore, {}));
}

}  // namespace
}  // namespace w2d
