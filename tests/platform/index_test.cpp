// Indexes: key expressions, byte order with equal keys in record order, the
// prefix seek and the index file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/index.h"
#include "platform/table.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::read_file;
using test::TempDir;

Table table_of(const std::vector<std::string>& values) {
  Table t = create_table("t", {{"nr", 'c', 2, 0}, {"au", 'c', 6, 0}});
  for (std::size_t i = 0; i < values.size(); ++i) {
    t.append_blank();
    t.set_text(0, std::to_string(i + 1));
    t.set_text(1, values[i]);
  }
  return t;
}

std::vector<std::uint32_t> order(const Index& ix) {
  std::vector<std::uint32_t> r;
  for (std::size_t i = 0; i < ix.size(); ++i) r.push_back(ix.recno(i));
  return r;
}

TEST(IndexBuild, ByteOrderEqualKeysInRecordOrder) {
  TempDir dir;
  //                   1      2       3      4       5        6      7
  Table t = table_of({"smith", "Abel", "abel", "smith", "\xe9t\xe9", "", "Abel"});
  t.go_to(3);
  Index plain = Index::build(t, "au", "plain.idx");
  // Unsigned bytes: blank < upper < lower < accented.
  EXPECT_EQ(order(plain), (std::vector<std::uint32_t>{6, 2, 7, 3, 1, 4, 5}));
  EXPECT_EQ(t.recno(), 6u);  // on the first row in index order
  EXPECT_EQ(plain.key(1), "Abel  ");

  Index up = Index::build(t, " UPPER( au ) ", "up.idx");
  EXPECT_EQ(order(up), (std::vector<std::uint32_t>{6, 2, 3, 7, 1, 4, 5}));
  EXPECT_EQ(up.key(1), "ABEL  ");
  EXPECT_EQ(up.key(6), "\xe9T\xe9   ");

  Index sub = Index::build(t, "upper(substr(au,1,2))", "sub.idx");
  EXPECT_EQ(sub.key_width(), 2u);
  EXPECT_EQ(order(sub), (std::vector<std::uint32_t>{6, 2, 3, 7, 1, 4, 5}));
  // A length beyond the field's width keeps the field's width.
  EXPECT_EQ(Index::build(t, "upper(substr(au,1,40))", "w.idx").key_width(), 6u);
  t.close();
}

TEST(IndexBuild, FileFormatAndEmptyTable) {
  TempDir dir;
  Table t = table_of({"bb", "ab"});
  Index::build(t, "upper(substr(au,1,3))", "x.idx");
  const std::string expr = "upper(substr(au,1,3))";
  std::string want = "W2DIDX1\n";
  want += std::string("\x15\0\0\0", 4) + expr;
  want += std::string("\x03\0\0\0", 4);
  want += std::string("\x02\0\0\0", 4);
  want += std::string("\x02\0\0\0", 4) + "AB ";
  want += std::string("\x01\0\0\0", 4) + "BB ";
  EXPECT_EQ(read_file("x.idx"), want);

  t.zap();
  Index empty = Index::build(t, "nr", "e.idx");
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(empty.seek(""), 0u);
  EXPECT_EQ(empty.seek("a"), 0u);
  EXPECT_EQ(read_file("e.idx"), "W2DIDX1\n" + std::string("\x02\0\0\0", 4) + "nr" + std::string("\x02\0\0\0", 4) +
                                    std::string(4, '\0'));
  t.close();
}

TEST(IndexBuild, BadExpressionsAreErrors) {
  TempDir dir;
  Table t = table_of({"a"});
  for (const char* e : {"", "upper(au", "substr(au,1,2)", "upper(substr(au,2,2))", "upper(substr(au,1,0))",
                        "upper(substr(au,1,x))", "lower(au)"}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(test::error_of([&] { Index::build(t, e, "bad.idx"); }),
              std::string("t.dbf: cannot index on \"") + e + "\"");
  }
  // A well-formed expression on a field the table lacks.
  EXPECT_EQ(test::error_of([&] { Index::build(t, "upper(nope)", "bad.idx"); }), "t.dbf: no field NOPE");
  t.close();
}

TEST(IndexSeek, PrefixRule) {
  TempDir dir;
  //                   1       2         3       4        5
  Table t = table_of({"SMITH", "SMITHE", "SMIT", "JONES", "SMITH"});
  const Index ix = Index::build(t, "upper(au)", "au.idx");
  // Index order: JONES(4) SMIT(3) SMITH(2->1) SMITH(5) SMITHE(2)
  ASSERT_EQ(order(ix), (std::vector<std::uint32_t>{4, 3, 1, 5, 2}));
  struct Case {
    const char* value;
    std::size_t pos;  // size() for a miss
  };
  const std::vector<Case> cases = {
      {"", 0},                 // empty text: the first key
      {"S", 1},                // shorter text: first key that begins with it
      {"SMITH", 2},            // equal key comes before longer keys
      {"SMITH ", 2},           // the blank is part of the key
      {"SMITHE", 4},
      {"SMITHEX", 4},          // compared over the key width (6) only
      {"JONES", 0},
      {"SMITHS", 5},           // miss between keys
      {"ZZZ", 5},              // miss at the end
      {"A", 5},                // miss before the first key
      {"smith", 5},            // keys are upper case; the value is taken as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ix.seek(c.value), c.pos);
  }
  t.close();
}

}  // namespace
}  // namespace w2d
