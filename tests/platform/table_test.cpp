// Table files byte for byte: creation, rows, numbers, deletion and packing,
// memo texts, the table-definition operations and the checks on opening.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <random>
#include <regex>
#include <tuple>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/table.h"
#include "support/dbf_bytes.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::DbfField;
using test::dbf_header;
using test::masked;
using test::read_file;
using test::TempDir;
using test::u16;
using test::u32;
using test::write_file;

const std::vector<DbfField> kSmall = {{"NR", 'C', 3, 0}, {"QTY", 'N', 5, 1}};

Table make_small() { return create_table("t.dbf", {{" nr", 'c', 3, 0}, {"qty", 'n', 5, 1}}); }

TEST(TableCreate, NewFileHoldsHeaderDescriptorsAndTerminatorOnly) {
  TempDir dir;
  // Names cut to 10, then trimmed and upper-cased; types upper-cased; a memo
  // field gets width 10 and no decimals whatever its definition holds.
  Table t = create_table("new", {{"nr", 'c', 8, 0},
                                 {" long_name_of_field", 'c', 2, 0},
                                 {"aunr", 'n', 4, 0},
                                 {"ab", 'm', 0, 3}});
  EXPECT_EQ(t.path(), "new.dbf");
  EXPECT_EQ(t.count(), 0u);
  EXPECT_TRUE(t.eof());
  t.close();
  EXPECT_EQ(masked("new.dbf"),
            dbf_header(0x83, 0,
                       {{"NR", 'C', 8, 0}, {"LONG_NAME", 'C', 2, 0}, {"AUNR", 'N', 4, 0}, {"AB", 'M', 10, 0}}));
  EXPECT_EQ(read_file("new.dbt"), std::string("\x01\x00\x00\x00", 4));
}

TEST(TableCreate, HandWrittenAuLayout) {
  TempDir dir;
  create_table("au.dbf", {{"nr", 'c', 8, 0}, {"au", 'c', 80, 0}, {"aunr", 'n', 4, 0}}).close();
  std::string want(129, '\0');
  want[0] = '\x03';
  want[8] = '\x81';  // header 129
  want[10] = '\x5d';  // record 93
  want[31] = '\x01';
  want.replace(32, 2, "NR");
  want[32 + 11] = 'C';
  want[32 + 16] = 8;
  want.replace(64, 2, "AU");
  want[64 + 11] = 'C';
  want[64 + 16] = 80;
  want.replace(96, 4, "AUNR");
  want[96 + 11] = 'N';
  want[96 + 16] = 4;
  want[128] = '\x0d';
  EXPECT_EQ(masked("au.dbf"), want);
}

TEST(TableCreate, BadDefinitionsAreErrors) {
  TempDir dir;
  struct Case {
    std::vector<FieldSpec> fields;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "x.dbf: cannot create a table without fields"},
      {{{"a", 'c', 0, 0}}, "x.dbf: cannot create field A of width 0"},
      {{{"a", 'c', 256, 0}}, "x.dbf: cannot create field A of width 256"},
      {{{"  ", 'c', 3, 0}}, "x.dbf: cannot create a field without name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(test::error_of([&] { create_table("x.dbf", c.fields); }), c.error);
  }
}

TEST(TableRows, AppendAssignReadAndBytes) {
  TempDir dir;
  Table t = make_small();
  const int nr = t.field("NR");
  const int qty = t.field("Qty", "N");
  t.append_blank();
  t.set_text(nr, "abcd");  // cut to the width
  t.set_number(qty, 12.25);  // rounded half away from zero
  t.append_blank();          // stays blank
  t.append_blank();
  t.set_text(nr, "x");
  t.set_number(qty, -1);
  t.set_deleted(true);
  t.append_blank();
  t.set_number(qty, 123456);  // does not fit
  EXPECT_EQ(t.count(), 4u);

  t.go_top();
  EXPECT_EQ(t.raw(nr), "abc");
  EXPECT_EQ(t.raw(qty), " 12.3");
  EXPECT_DOUBLE_EQ(t.number(qty), 12.3);
  t.skip();
  EXPECT_EQ(t.raw(qty), "     ");
  EXPECT_EQ(t.number(qty), 0.0);
  EXPECT_EQ(t.text(nr), "");
  t.skip();
  EXPECT_TRUE(t.deleted());
  EXPECT_EQ(t.text(nr), "x");
  EXPECT_EQ(t.record(), "*x   -1.0");
  t.close();

  EXPECT_EQ(masked("t.dbf"), dbf_header(3, 4, kSmall) + " abc 12.3" + std::string(9, ' ') + "*x   -1.0" +
                                 "    *****" + "\x1a");

  // Appending to the table again: the new row takes the place of the end
  // byte, which follows it instead.
  Table again("t");
  EXPECT_EQ(again.count(), 4u);
  EXPECT_EQ(again.recno(), 1u);
  EXPECT_EQ(again.text(nr), "abc");
  again.append_blank();
  again.set_text(nr, "new");
  again.close();
  EXPECT_EQ(masked("t.dbf"), dbf_header(3, 5, kSmall) + " abc 12.3" + std::string(9, ' ') + "*x   -1.0" +
                                 "    *****" + " new     " + "\x1a");
}

// A text longer than its field is cut to the width, one to three bytes
// shorter where the cut would split a UTF-8 character, and blank-filled.
TEST(TableRows, TextCutToTheWidthKeepsUtf8CharactersWhole) {
  struct Case {
    std::string value;
    std::string stored;
  };
  const Case cases[] = {
      {"abcd", "abc"},
      {"a\xC3\xA9x", "a\xC3\xA9"},          // the character fits
      {"ab\xC3\xA9", "ab "},                // 2 bytes across the cut
      {"a\xE4\xB8\xADx", "a  "},            // 3 bytes, 1 after the cut
      {"ab\xE4\xB8\xAD", "ab "},            // 3 bytes, 2 after the cut
      {"\xF0\x9F\x98\x80", "   "},          // 4 bytes, 1 after the cut
      {"ab\xF0\x9F\x98\x80", "ab "},        // 4 bytes, 3 after the cut
      {"ab\xE4\xB8", "ab\xE4"},             // no complete character: a byte cut
      {"M\xFC" "ller", "M\xFCl"},           // Latin-1
      {"ab\xE9" "cd", "ab\xE9"},            // Latin-1 e-acute before the cut
  };
  TempDir dir;
  Table t = make_small();
  const int nr = t.field("nr");
  std::string rows;
  for (const Case& c : cases) {
    t.append_blank();
    t.set_text(nr, c.value);
    EXPECT_EQ(t.raw(nr), c.stored) << c.value;
    rows += " " + c.stored + "     ";
  }
  t.close();
  EXPECT_EQ(masked("t.dbf"), dbf_header(3, 10, kSmall) + rows + "\x1a");
}

TEST(TableRows, EndOfTableReadsBlankAndStays) {
  TempDir dir;
  Table t = make_small();
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.recno(), 1u);
  t.append_blank();
  t.set_text(0, "abc");
  t.set_number(1, 5);
  for (std::uint32_t to : {0u, 2u, 99u}) {
    SCOPED_TRACE(to);
    t.go_to(to);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recno(), 2u);
    EXPECT_EQ(t.raw(0), "   ");
    EXPECT_EQ(t.number(1), 0.0);
    EXPECT_FALSE(t.deleted());
    t.skip();
    EXPECT_EQ(t.recno(), 2u);
  }
  t.set_text(0, "zzz");  // no row to assign to: nothing changes
  t.go_to(1);
  EXPECT_EQ(t.text(0), "abc");
  EXPECT_EQ(test::error_of([&] { t.field("nope"); }), "t.dbf: no field NOPE");
  EXPECT_EQ(test::error_of([&] { t.field("nr", "N"); }), "t.dbf: field NR has type C, expected one of N");
  EXPECT_EQ(t.find_field("Qty"), 1);
  EXPECT_EQ(t.find_field("q"), -1);
  t.close();
}

TEST(TableRows, PackKeepsOrderAndEmptyTableEndsAtTerminator) {
  TempDir dir;
  {
    Table t = make_small();
    for (const char* v : {"a", "b", "c", "d", "e"}) {
      t.append_blank();
      t.set_text(0, v);
      t.set_deleted(*v == 'b' || *v == 'd');
    }
    t.pack();
    EXPECT_EQ(t.count(), 3u);
    EXPECT_EQ(t.recno(), 1u);
    t.close();
    const std::string rows = std::string(" a  ") + std::string(5, ' ') + " c  " + std::string(5, ' ') + " e  " +
                             std::string(5, ' ');
    EXPECT_EQ(masked("t.dbf"), dbf_header(3, 3, kSmall) + rows + "\x1a");
  }
  {
    Table t("t.dbf");
    for (t.go_top(); !t.eof(); t.skip()) t.set_deleted(true);
    t.pack();
    EXPECT_TRUE(t.eof());
    t.close();
    EXPECT_EQ(masked("t.dbf"), dbf_header(3, 0, kSmall));
  }
  {
    Table t("t.dbf");
    t.append_blank();
    t.zap();
    EXPECT_EQ(t.count(), 0u);
    t.close();
    EXPECT_EQ(masked("t.dbf"), dbf_header(3, 0, kSmall));
  }
}

TEST(TableRows, ManyRowsAcrossWindowsWithUpdatesInPlace) {
  TempDir dir;
  const std::uint32_t n = 30000;  // several windows of rows
  {
    Table t = create_table("big", {{"k", 'n', 6, 0}, {"pad", 'c', 60, 0}});
    for (std::uint32_t i = 1; i <= n; ++i) {
      t.append_blank();
      t.set_number(0, i);
    }
    t.close();
  }
  {
    Table t("big");
    std::uint32_t seen = 0;
    for (t.go_top(); !t.eof(); t.skip()) {
      ++seen;
      ASSERT_EQ(t.number(0), seen);
      if (seen % 3 == 0) t.set_text(1, "third");
    }
    EXPECT_EQ(seen, n);
    t.go_to(n - 5);  // a jump back loads a small window
    EXPECT_EQ(t.number(0), n - 5);
    t.go_to(7);
    t.set_deleted(true);
    t.close();
  }
  Table t("big");
  std::uint32_t thirds = 0;
  for (t.go_top(); !t.eof(); t.skip()) thirds += t.text(1) == "third" ? 1u : 0u;
  EXPECT_EQ(thirds, n / 3);
  t.go_to(7);
  EXPECT_TRUE(t.deleted());
  t.close();
  EXPECT_EQ(read_file("big.dbf").size(), 65u + 32 + 67u * n + 1);
}

// Memo file: 512-byte blocks, first four bytes the next free block.
TEST(TableMemo, TextsBlocksAndFieldNumbers) {
  TempDir dir;
  const std::string s511(511, 'a'), s512(512, 'b'), s1100(1100, 'c');
  {
    Table t = create_table("m", {{"nr", 'c', 2, 0}, {"ab", 'm', 0, 0}});
    const int ab = t.field("ab");
    t.append_blank();
    t.set_memo(ab, "hello");
    t.append_blank();
    t.set_memo(ab, s511);
    t.append_blank();
    t.set_memo(ab, s512);
    t.append_blank();
    t.set_memo(ab, s1100);
    t.append_blank();  // never assigned
    t.append_blank();
    t.set_memo(ab, "first");
    EXPECT_EQ(t.memo(ab), "first");
    t.set_memo(ab, "second text");  // replaces the first, which is never written
    EXPECT_EQ(t.raw(ab), "         9");
    t.go_to(2);
    EXPECT_EQ(t.memo(ab), s511);
    t.close();
  }
  const std::string rows = std::string("   ") + "         1" + "   " + "         2" + "   " + "         4" + "   " +
                           "         6" + "   " + std::string(10, ' ') + "   " + "         9";
  EXPECT_EQ(masked("m.dbf"), dbf_header(0x83, 6, {{"NR", 'C', 2, 0}, {"AB", 'M', 10, 0}}) + rows + "\x1a");

  // Each text ends with 1Ah, and 1Ah bytes fill its last block. A text that
  // would end exactly on a block's last byte gets one more block of 1Ah, so
  // readers that stop only at two 1Ah bytes stop there too.
  std::string dbt = u32(10) + std::string(508, '\0');
  dbt += "hello" + std::string(507, '\x1a');
  dbt += s511 + std::string(513, '\x1a');
  dbt += s512 + std::string(512, '\x1a');
  dbt += s1100 + std::string(3 * 512 - 1100, '\x1a');
  dbt += "second text" + std::string(512 - 11, '\x1a');
  EXPECT_EQ(read_file("m.dbt"), dbt);

  Table t("m.dbf");
  const int ab = t.field("AB");
  const std::vector<std::string> want = {"hello", s511, s512, s1100, "", "second text"};
  for (std::size_t i = 0; i < want.size(); ++i, t.skip()) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.memo(ab), want[i]);
  }
  EXPECT_EQ(t.memo(ab), "");  // at the end
  // A text assigned anew to an earlier row goes to the next free block.
  t.go_to(1);
  t.set_memo(ab, "again");
  EXPECT_EQ(t.raw(ab), "        10");
  t.close();
  EXPECT_EQ(read_file("m.dbt").substr(0, 4), u32(11));
}

TEST(TableMemo, ZapEmptiesTheMemoFile) {
  TempDir dir;
  Table t = create_table("m", {{"ab", 'm', 10, 0}});
  t.append_blank();
  t.set_memo(0, std::string(2000, 'x'));
  t.append_blank();
  t.zap();
  t.close();
  EXPECT_EQ(masked("m.dbf"), dbf_header(0x83, 0, {{"AB", 'M', 10, 0}}));
  EXPECT_EQ(read_file("m.dbt"), u32(1));
}

TEST(TableDefinition, StructureTableAndCreationFromIt) {
  TempDir dir;
  Table s = create_structure_table("temp");
  const int name = s.field("field_name"), type = s.field("field_type"), len = s.field("field_len");
  const std::vector<std::tuple<const char*, const char*, int>> rows = {
      {"nr", "c", 8}, {"a_name_longer_than_ten", "n", 6}, {"ab", "m", 0}};
  for (const auto& [n, ty, w] : rows) {
    s.append_blank();
    s.set_text(name, n);
    s.set_text(type, ty);
    if (w > 0) s.set_number(len, w);
  }
  Table t = create_from_structure(std::move(s), "made");
  t.close();
  EXPECT_EQ(masked("temp.dbf"), dbf_header(3, 3, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0},
                                              {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 4, 0}}) +
                                    " nr        c  8    " + " a_name_lonn  6    " + " ab        m       " +
                                    "\x1a");
  EXPECT_EQ(masked("made.dbf"),
            dbf_header(0x83, 0, {{"NR", 'C', 8, 0}, {"A_NAME_LON", 'N', 6, 0}, {"AB", 'M', 10, 0}}));
  EXPECT_EQ(read_file("made.dbt"), u32(1));

  // Copies of the structure, plainly and as rows; the table itself stays open.
  Table m("made");
  m.copy_structure("plain");
  m.copy_structure_extended("rows");
  EXPECT_EQ(m.count(), 0u);
  m.close();
  EXPECT_EQ(masked("plain.dbf"), masked("made.dbf"));
  EXPECT_EQ(read_file("plain.dbt"), u32(1));
  EXPECT_EQ(masked("rows.dbf"), dbf_header(3, 3, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0},
                                              {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 4, 0}}) +
                                    " NR        C  8   0" + " A_NAME_LONN  6   0" + " AB        M 10   0" +
                                    "\x1a");
}

TEST(TableDefinition, CreationReplacesTableAndMemoFile) {
  TempDir dir;
  {
    Table t = create_table("core", {{"ab", 'm', 10, 0}});
    t.append_blank();
    t.set_memo(0, std::string(5000, 'q'));
    t.close();
  }
  ASSERT_GT(read_file("core.dbt").size(), 5000u);
  create_table("core", {{"nr", 'c', 8, 0}, {"ab", 'm', 10, 0}}).close();
  EXPECT_EQ(masked("core.dbf"), dbf_header(0x83, 0, {{"NR", 'C', 8, 0}, {"AB", 'M', 10, 0}}));
  EXPECT_EQ(read_file("core.dbt"), u32(1));

  // A table without memo field removes the memo file of the old one.
  create_table("core", {{"nr", 'c', 8, 0}}).close();
  EXPECT_NE(::access("core.dbt", F_OK), 0);

  // A file of that name that is no table (a leftover cut short) is replaced too.
  write_file("csau.dbf", "this is no table at all, just some text.........");
  create_table("csau", {{"nr", 'c', 8, 0}}).close();
  EXPECT_EQ(masked("csau.dbf"), dbf_header(0x03, 0, {{"NR", 'C', 8, 0}}));
}

TEST(TableOpen, HeldByAnotherOpenIsAnError) {
  TempDir dir;
  create_table("wc", {{"nr", 'c', 8, 0}}).close();
  const int fd = ::open("wc.dbf", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(test::error_of([] { Table t("wc.dbf"); }), "wc.dbf: in use by another program");
  EXPECT_EQ(test::error_of([] { create_table("wc", {{"nr", 'c', 8, 0}}); }), "wc.dbf: in use by another program");
  ::close(fd);
  Table t("wc.dbf");
  // The table itself holds the lock now.
  EXPECT_EQ(test::error_of([] { Table other("wc.dbf"); }), "wc.dbf: in use by another program");
}

TEST(TableOpen, HeadersThatDisagreeWithTheFileAreErrors) {
  TempDir dir;
  create_table("g", {{"nr", 'c', 8, 0}, {"n", 'n', 4, 0}}).close();
  const std::string good = dbf_header(3, 0, {{"NR", 'C', 8, 0}, {"N", 'N', 4, 0}});
  ASSERT_EQ(masked("g.dbf"), good);
  auto with = [&](std::size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "not a dBASE table (shorter than a header)"},
      {with(0, "\x04"), "not a dBASE table (unknown version byte)"},
      {with(8, u16(200)), "not a dBASE table (header longer than the file)"},
      {with(8, u16(40)), "not a dBASE table (header too short for a field)"},
      {with(10, u16(40)), "not a dBASE table (record length 40 does not match its fields)"},
      {with(4, u32(1)), "not a dBASE table (record count 1 runs past the end of the file)"},
      {with(4, u32(0x7fffffff)) + std::string(13, ' '),
       "not a dBASE table (record count 2147483647 runs past the end of the file)"},
      {with(96, "\x20"), "not a dBASE table (field descriptors run past the header)"},
      {with(8, u16(96)), "not a dBASE table (no end of the field descriptors)"},
      {with(64 + 16, std::string(1, '\0')), "not a dBASE table (field N has width 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    write_file("bad.dbf", c.bytes);
    EXPECT_EQ(test::error_of([] { Table t("bad.dbf"); }), "bad.dbf: " + c.error);
  }
  // Variants of other dBASE-compatible programs open when their fields parse;
  // a table that is only read is left exactly as it was.
  for (const char* version : {"\x30", "\x8b", "\xf5", "\x31"}) {
    write_file("ok.dbf", with(4, u32(1)).replace(0, 1, version) + " abcdefgh   7" + "\x1a");
    Table t("ok.dbf");
    EXPECT_EQ(t.text(0), "abcdefgh");
    EXPECT_EQ(t.number(1), 7.0);
    t.close();
    EXPECT_EQ(read_file("ok.dbf"), with(4, u32(1)).replace(0, 1, version) + " abcdefgh   7" + "\x1a");
  }
  EXPECT_EQ(test::error_of([] { Table t("missing.dbf"); }), "cannot open missing.dbf: No such file or directory");
}

// What a table gives: its fields ("NAME T width decimals") and per row the
// deletion flag, then each field's stored bytes, a memo field's text in place
// of its block number.
struct Reading {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
};

// bad.dbf as the table layer reads it. Every number is read too, so the
// sanitizer build sees every byte the reads touch.
Reading table_reading() {
  Reading r;
  Table t("bad.dbf");
  for (const Field& f : t.fields()) {
    r.fields.push_back(f.name + " " + f.type + " " + std::to_string(f.width) + " " + std::to_string(f.decimals));
  }
  for (t.go_top(); !t.eof(); t.skip()) {
    std::vector<std::string> row = {std::string(t.record().substr(0, 1))};
    for (int f = 0; f < static_cast<int>(t.fields().size()); ++f) {
      (void)t.number(f);
      row.push_back(t.fields()[static_cast<std::size_t>(f)].type == 'M' ? t.memo(f) : std::string(t.raw(f)));
    }
    r.rows.push_back(std::move(row));
  }
  t.close();
  return r;
}

// A memo field's text as the format defines it: the field holds a block
// number (blanks, then digits); the text runs from that 512-byte block of the
// memo file to the first 1Ah or the file's end. No number, 0, or a number
// beyond 32 bits or the file: no text.
std::string memo_text(const std::string& dbt, const std::string& field) {
  std::size_t i = field.find_first_not_of(' ');
  std::uint64_t block = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    block = block * 10 + static_cast<std::uint64_t>(field[i] - '0');
  }
  if (block == 0 || block > 0xffffffffu || block * 512 >= dbt.size()) return "";
  const std::size_t start = static_cast<std::size_t>(block) * 512;
  const std::size_t end = dbt.find('\x1a', start);
  return dbt.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The reading of a table that opens, from its bytes alone: fields from the
// descriptors (names and types without regard to case), row i at the header
// length plus i record lengths.
Reading format_reading(const std::string& dbf, const std::string& dbt) {
  const test::DbfFile file = test::parse_dbf(dbf);
  Reading r;
  for (std::string d : file.descriptors) {
    for (char& c : d) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    r.fields.push_back(d);
  }
  for (const std::string& record : file.records) {
    std::vector<std::string> row = {record.substr(0, 1)};
    std::size_t offset = 1;
    for (std::size_t f = 0; f < r.fields.size(); ++f) {
      const char type = dbf[32 + 32 * f + 11];
      const std::size_t width = static_cast<unsigned char>(dbf[32 + 32 * f + 16]);
      const std::string bytes = record.substr(offset, width);
      row.push_back(type == 'M' || type == 'm' ? memo_text(dbt, bytes) : bytes);
      offset += width;
    }
    r.rows.push_back(std::move(row));
  }
  return r;
}

// The table the damage tests start from: five rows of nr C 5, n N 4 and a
// memo ab of 0, 200, ... 800 bytes. Its two files' bytes, and its reading.
struct Undamaged {
  std::string dbf, dbt;
  Reading reading;
};

Undamaged undamaged() {
  Undamaged u;
  Table t = create_table("good", {{"nr", 'c', 5, 0}, {"n", 'n', 4, 0}, {"ab", 'm', 0, 0}});
  u.reading.fields = {"NR C 5 0", "N N 4 0", "AB M 10 0"};
  for (int i = 0; i < 5; ++i) {
    const std::string memo(static_cast<std::size_t>(200 * i), 'm');
    t.append_blank();
    t.set_text(0, "row" + std::to_string(i));
    t.set_number(1, i);
    t.set_memo(2, memo);
    u.reading.rows.push_back({" ", "row" + std::to_string(i) + " ", "   " + std::to_string(i), memo});
  }
  t.close();
  u.dbf = read_file("good.dbf");
  u.dbt = read_file("good.dbt");
  return u;
}

// Where the parts of the undamaged table stand: its header of 129 bytes, rows
// of 20 bytes (flag, nr, n, ab), 1Ah; the memo texts of rows 0 to 4 in
// blocks 1, 2, 3, 4 and 6.
constexpr std::size_t kRow0 = 129, kRowLength = 20, kAb = 10;

void put(std::string& bytes, std::size_t at, const std::string& part) { bytes.replace(at, part.size(), part); }

// The little-endian number of `n` bytes at `at`.
std::uint32_t number_at(const std::string& bytes, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

// Single damages, each with the one outcome it must have: the Error naming
// the file, or what the table reads instead of the undamaged rows.
TEST(TableOpen, DamagedFilesGiveTheErrorOrTheReadingTheirBytesDefine) {
  TempDir dir;
  const Undamaged good = undamaged();
  ASSERT_EQ(good.dbf.size(), kRow0 + 5 * kRowLength + 1);
  ASSERT_EQ(good.dbf.substr(kRow0 + kRowLength + kAb, 10), "         2");
  using Bytes = std::string&;
  struct Damage {
    const char* name;
    std::function<void(Bytes dbf, Bytes dbt)> apply;
    std::string error;                     // "" when the table opens and reads
    std::function<void(Reading&)> change;  // how its reading differs from the undamaged one
    bool memo_file = true;                 // false: bad.dbt is missing
  };
  const auto rows = [](std::size_t n) { return [n](Reading& r) { r.rows.resize(n); }; };
  const auto memo_of_row1 = [](std::string text) { return [text](Reading& r) { r.rows[1][3] = text; }; };
  const std::string not_a_table = "bad.dbf: not a dBASE table ";
  const std::vector<Damage> cases = {
      {"version byte of another dBASE program", [](Bytes d, Bytes) { d[0] = '\x30'; }, "", nullptr},
      {"unknown version byte", [](Bytes d, Bytes) { d[0] = '\x02'; }, not_a_table + "(unknown version byte)", nullptr},
      {"date bytes", [](Bytes d, Bytes) { put(d, 1, "\xff\xff\xff"); }, "", nullptr},
      {"record count one short", [](Bytes d, Bytes) { put(d, 4, u32(4)); }, "", rows(4)},
      {"record count 0", [](Bytes d, Bytes) { put(d, 4, u32(0)); }, "", rows(0)},
      {"record count one past the end", [](Bytes d, Bytes) { put(d, 4, u32(6)); },
       not_a_table + "(record count 6 runs past the end of the file)", nullptr},
      {"record count of four billion", [](Bytes d, Bytes) { put(d, 4, u32(0xffffffffu)); },
       not_a_table + "(record count 4294967295 runs past the end of the file)", nullptr},
      {"header length too short for a field", [](Bytes d, Bytes) { put(d, 8, u16(64)); },
       not_a_table + "(header too short for a field)", nullptr},
      {"header length past the end", [](Bytes d, Bytes) { put(d, 8, u16(231)); },
       not_a_table + "(header longer than the file)", nullptr},
      {"header length inside the last descriptor", [](Bytes d, Bytes) { put(d, 8, u16(120)); },
       not_a_table + "(field descriptors run past the header)", nullptr},
      {"header length without the 0Dh", [](Bytes d, Bytes) { put(d, 8, u16(128)); },
       not_a_table + "(no end of the field descriptors)", nullptr},
      {"0Dh overwritten", [](Bytes d, Bytes) { d[128] = 'x'; },
       not_a_table + "(field descriptors run past the header)", nullptr},
      {"0Dh in place of the first descriptor", [](Bytes d, Bytes) { d[32] = '\x0d'; }, not_a_table + "(no fields)",
       nullptr},
      {"field without name", [](Bytes d, Bytes) { d[64] = '\0'; }, not_a_table + "(a field without name)", nullptr},
      {"field of width 0", [](Bytes d, Bytes) { d[64 + 16] = '\0'; }, not_a_table + "(field N has width 0)",
       nullptr},
      {"field wider than the record", [](Bytes d, Bytes) { d[32 + 16] = 6; },
       not_a_table + "(record length 20 does not match its fields)", nullptr},
      {"record length", [](Bytes d, Bytes) { put(d, 10, u16(21)); },
       not_a_table + "(record length 21 does not match its fields)", nullptr},
      {"name and type in lower case", [](Bytes d, Bytes) { put(d, 32, "nr"); d[32 + 11] = 'c'; }, "", nullptr},
      {"a row flagged deleted", [](Bytes d, Bytes) { d[kRow0 + 2 * kRowLength] = '*'; }, "",
       [](Reading& r) { r.rows[2][0] = "*"; }},
      {"file cut inside the header", [](Bytes d, Bytes) { d.resize(20); }, not_a_table + "(shorter than a header)",
       nullptr},
      {"file cut inside the rows", [](Bytes d, Bytes) { d.resize(kRow0 + 50); },
       not_a_table + "(record count 5 runs past the end of the file)", nullptr},
      {"file without its 1Ah", [](Bytes d, Bytes) { d.pop_back(); }, "", nullptr},
      {"bytes after the 1Ah", [](Bytes d, Bytes) { d += "more bytes"; }, "", nullptr},
      {"memo number past the memo file", [](Bytes d, Bytes) { put(d, kRow0 + kRowLength + kAb, "        99"); }, "",
       memo_of_row1("")},
      {"memo number beyond 32 bits", [](Bytes d, Bytes) { put(d, kRow0 + kRowLength + kAb, "9999999999"); }, "",
       memo_of_row1("")},
      {"memo field without digits", [](Bytes d, Bytes) { put(d, kRow0 + kRowLength + kAb, "   abc    "); }, "",
       memo_of_row1("")},
      {"memo number followed by other bytes", [](Bytes d, Bytes) { put(d, kRow0 + kRowLength + kAb, "  3xyz    "); },
       "", memo_of_row1(std::string(400, 'm'))},
      {"1Ah inside a memo text", [](Bytes, Bytes m) { m[2 * 512 + 100] = '\x1a'; }, "",
       memo_of_row1(std::string(100, 'm'))},
      {"memo file cut inside a text", [](Bytes, Bytes m) { m.resize(4 * 512 + 100); }, "",
       [](Reading& r) {
         r.rows[3][3] = std::string(100, 'm');
         r.rows[4][3] = "";
       }},
      {"next free memo block out of range", [](Bytes, Bytes m) { put(m, 0, u32(0xffffffffu)); }, "", nullptr},
      {"memo file shorter than its header", [](Bytes, Bytes m) { m.resize(3); },
       "bad.dbt: not a memo file (shorter than its header)", nullptr},
      // Opening needs no memo file; the first memo text read does.
      {"memo file missing", [](Bytes, Bytes) {}, "cannot open bad.dbt: No such file or directory", nullptr, false},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = good.dbf, m = good.dbt;
    c.apply(d, m);
    write_file("bad.dbf", d);
    ::unlink("bad.dbt");
    if (c.memo_file) write_file("bad.dbt", m);
    if (!c.error.empty()) {
      EXPECT_EQ(test::error_of([] { table_reading(); }), c.error);
      continue;
    }
    Reading want = good.reading;
    if (c.change) c.change(want);
    const Reading got = table_reading();
    EXPECT_EQ(got.fields, want.fields);
    EXPECT_EQ(got.rows, want.rows);
    // The format's rules, as the random damages below check them, agree.
    EXPECT_EQ(format_reading(d, m).rows, want.rows);
  }
}

// Random damages, mostly to the header: a table either opens and reads what
// its bytes define, or throws one of the Errors above, naming the file; and
// no read leaves the file's bytes (the sanitizer build checks that).
TEST(TableOpen, DamagedFilesNeverReadOutOfBounds) {
  TempDir dir;
  const Undamaged good = undamaged();
  const std::regex refusal(
      "bad\\.dbf: not a dBASE table \\((shorter than a header|unknown version byte|header too short for a field|"
      "header longer than the file|field descriptors run past the header|no end of the field descriptors|"
      "no fields|a field without name|field [\\s\\S]+ has width 0|"
      "record length [0-9]+ does not match its fields|record count [0-9]+ runs past the end of the file)\\)|"
      "bad\\.dbt: not a memo file \\(shorter than its header\\)");
  std::mt19937 rng(12345);
  int opened = 0, refused = 0;
  for (int round = 0; round < 600; ++round) {
    std::string d = good.dbf, m = good.dbt;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < flips; ++k) {
      std::string& target = rng() % 4 == 0 ? m : d;
      // Mostly the header, where the sizes are.
      const std::size_t limit = rng() % 2 == 0 ? std::min<std::size_t>(target.size(), 130) : target.size();
      target[rng() % limit] = static_cast<char>(rng());
    }
    if (rng() % 8 == 0) d.resize(rng() % d.size());
    SCOPED_TRACE("round " + std::to_string(round));
    write_file("bad.dbf", d);
    write_file("bad.dbt", m);
    Reading got;
    try {
      got = table_reading();
    } catch (const Error& e) {
      ++refused;
      const std::string message = e.what();
      EXPECT_TRUE(std::regex_match(message, refusal)) << message;
      if (message.find("(record count ") != std::string::npos) {
        EXPECT_EQ(message, "bad.dbf: not a dBASE table (record count " + std::to_string(number_at(d, 4, 4)) +
                               " runs past the end of the file)");
      }
      if (message.find("(record length ") != std::string::npos) {
        EXPECT_EQ(message, "bad.dbf: not a dBASE table (record length " + std::to_string(number_at(d, 10, 2)) +
                               " does not match its fields)");
      }
      continue;
    }
    ++opened;
    const Reading want = format_reading(d, m);
    EXPECT_EQ(got.fields, want.fields);
    EXPECT_EQ(got.rows, want.rows);
  }
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

TEST(TableCopy, CopyToTakesEveryRowAndMemo) {
  TempDir dir;
  Table t = create_table("src", {{"nr", 'c', 4, 0}, {"ab", 'm', 10, 0}, {"n", 'n', 3, 0}});
  for (int i = 1; i <= 3; ++i) {
    t.append_blank();
    t.set_text(0, "r" + std::to_string(i));
    if (i != 2) t.set_memo(1, std::string(static_cast<std::size_t>(i) * 300, static_cast<char>('a' + i)));
    t.set_number(2, i);
  }
  t.set_deleted(true);
  t.go_to(2);
  t.copy_to("dst");
  EXPECT_EQ(t.recno(), 2u);
  t.close();
  Table c("dst");
  ASSERT_EQ(c.count(), 3u);
  for (int i = 1; i <= 3; ++i, c.skip()) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.text(0), "r" + std::to_string(i));
    EXPECT_EQ(c.memo(1), i == 2 ? "" : std::string(static_cast<std::size_t>(i) * 300, static_cast<char>('a' + i)));
    EXPECT_EQ(c.number(2), i);
    EXPECT_EQ(c.deleted(), i == 3);
  }
}

// A write that fails (here: the file size limit, as a full disk would) is an
// Error, whether it happens while appending or when the table is closed.
TEST(TableWrite, WriteErrorsAreReported) {
  TempDir dir;
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct Case {
    int rows;
    const char* name;
  };
  for (const Case& c : {Case{20000, "many"}, Case{300, "few"}}) {
    SCOPED_TRACE(c.name);
    struct rlimit small = old;
    small.rlim_cur = 32 * 1024;
    const std::string error = test::error_of([&] {
      // Dropped while the error unwinds, as the stages drop their tables.
      Table t = create_table(c.name, {{"v", 'c', 200, 0}});
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      for (int i = 0; i < c.rows; ++i) {
        t.append_blank();
        t.set_text(0, "x");
      }
      t.close();
    });
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(error, "cannot write " + std::string(c.name) + ".dbf: File too large");
  }
  std::signal(SIGXFSZ, old_handler);
}

// Only close() reports the errors of a table's last writes. A table that was
// written to and is dropped without it stops a debug build, naming the file;
// a release build writes it back silently. Dropping one while an error
// unwinds, or dropping a table that was only read, is fine in both.
TEST(TableWrite, DroppingAWrittenTableWithoutCloseIsCaughtInDebugBuilds) {
  TempDir dir;
  for (const char* name : {"dropped", "unwound", "read"}) create_table(name, {{"v", 'c', 3, 0}}).close();
  const auto drop = [] {
    Table t("dropped");
    t.append_blank();
    t.set_text(0, "abc");
  };
#ifdef NDEBUG
  drop();
  EXPECT_EQ(read_file("dropped.dbf").substr(4, 4), u32(1));
#else
  EXPECT_DEATH(drop(), "dropped.dbf: table written to but never closed");
#endif

  EXPECT_EQ(test::error_of([] {
              Table t("unwound");
              t.append_blank();
              t.set_text(0, "abc");
              throw Error("an error on its way");
            }),
            "an error on its way");
  EXPECT_EQ(read_file("unwound.dbf").substr(4, 4), u32(1));

  const std::string before = read_file("read.dbf");
  {
    Table t("read");
    EXPECT_TRUE(t.eof());
  }
  EXPECT_EQ(read_file("read.dbf"), before);
}

// Assigning another table to a Table drops the one it held as the destructor
// does: written back, its lock released, a missing close() caught in debug
// builds.
TEST(TableWrite, AssigningATableDropsTheOneItHeldAsTheDestructorDoes) {
  TempDir dir;
  for (const char* name : {"first", "second", "written"}) create_table(name, {{"v", 'c', 3, 0}}).close();
  const std::string first = read_file("first.dbf");
  Table t("first");
  EXPECT_EQ(test::error_of([] { Table other("first"); }), "first.dbf: in use by another program");
  t = Table("second");
  EXPECT_EQ(t.path(), "second.dbf");
  EXPECT_NO_THROW(Table("first").close());
  EXPECT_EQ(read_file("first.dbf"), first);
  EXPECT_EQ(test::error_of([] { Table other("second"); }), "second.dbf: in use by another program");

  const auto assign = [] {
    Table w("written");
    w.append_blank();
    w.set_text(0, "abc");
    w = Table("second");
    w.close();
  };
  t.close();
#ifdef NDEBUG
  assign();
  EXPECT_EQ(read_file("written.dbf").substr(4, 4), u32(1));
#else
  EXPECT_DEATH(assign(), "written.dbf: table written to but never closed");
#endif
}

}  // namespace
}  // namespace w2d
