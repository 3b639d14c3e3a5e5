// Tables written here, read back by the independent dBASE readers of Debian's
// python3-dbf and python3-dbfread packages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/table.h"
#include "support/programs.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::TempDir;

// The script prints every row through dbfread, then the row count and every row through dbf, for
// both tables; a memo prints as its length, its first three and its last three characters, so
// "short text" gives 10:sho:ext.
const char* kScript = R"(import warnings
warnings.simplefilter('ignore')
import dbf, dbfread

def num(v):
    return 'None' if v is None else repr(float(v))

def memo(m):
    m = m or ''
    return '%d:%s:%s' % (len(m), m[:3], m[-3:])

for name in ('r.dbf', 'e.dbf'):
    for r in dbfread.DBF(name, encoding='latin-1', char_decode_errors='strict'):
        print('dbfread', r['NR'], num(r['QTY']), num(r['CNT']), memo(r['AB']))
    t = dbf.Table(name, codepage='cp1252')
    t.open(dbf.READ_ONLY)
    print('dbf', name, len(t))
    for r in t:
        print('dbf', r.nr.strip(), num(r.qty), num(r.cnt), memo(r.ab), dbf.is_deleted(r))
    t.close()
)";

TEST(TableReaders, IndependentReadersReadOurTables) {
  if (!test::python_has("dbf, dbfread")) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed";
  TempDir dir;
  const std::vector<FieldSpec> fields = {{"nr", 'c', 4, 0}, {"qty", 'n', 6, 2}, {"cnt", 'n', 3, 0}, {"ab", 'm', 0, 0}};
  // An empty table, so both readers must also accept a table with no rows: it adds only the "dbf
  // e.dbf 0" line.
  create_table("e", fields).close();
  Table t = create_table("r", fields);
  std::string abc;
  // Letters a to z repeated; index 1499 is 1499 % 26 = 17, so the memo ends in pqr.
  for (int i = 0; i < 1500; ++i) abc.push_back(static_cast<char>('a' + i % 26));
  struct Row {
    const char* nr;
    std::optional<double> qty, cnt;  // none: never assigned
    std::optional<std::string> memo;
    bool deleted;
  };
  // Memo lengths 511, 512 and 1500 fall on either side of 512 bytes; the deleted row is gone after
  // the pack.
  const std::vector<Row> rows = {
      {"a1", 1.5, 7, "short text", false}, {"b2", {}, {}, std::string(511, 'x'), false},
      {"del", 1, 1, "gone", true},         {"c3", -12.25, 0, std::string(512, 'y'), false},
      {"d4", 999.99, 5, abc, false},       {"e5", {}, {}, {}, false},
  };
  for (const Row& r : rows) {
    t.append_blank();
    t.set_text(0, r.nr);
    if (r.qty) t.set_number(1, *r.qty);
    if (r.cnt) t.set_number(2, *r.cnt);
    if (r.memo) t.set_memo(3, *r.memo);
    t.set_deleted(r.deleted);
  }
  t.pack();
  // Only the second memo may be read back, as 5:fin:nal.
  t.append_blank();  // a row appended after the pack, memo assigned twice
  t.set_text(0, "f6");
  t.set_memo(3, "draft");
  t.set_memo(3, "final");
  t.close();

  const std::string want_rows[] = {
      "a1 1.5 7.0 10:sho:ext",      "b2 None None 511:xxx:xxx", "c3 -12.25 0.0 512:yyy:yyy",
      "d4 999.99 5.0 1500:abc:pqr", "e5 None None 0::",         "f6 None None 5:fin:nal",
  };
  // Six rows: the five left after the pack and f6, with numbers never assigned read as None.
  std::string want;
  for (const std::string& r : want_rows) want += "dbfread " + r + "\n";
  want += "dbf r.dbf 6\n";
  for (const std::string& r : want_rows) want += "dbf " + r + " False\n";
  want += "dbf e.dbf 0\n";
  const test::Finished read = test::run_python(kScript);
  EXPECT_EQ(read.out, want);
  // The script silences warnings, so any output on stderr is a reader's error.
  EXPECT_EQ(read.err, "");
}

}  // namespace
}  // namespace w2d
