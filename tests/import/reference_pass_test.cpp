// Tests of the reference pass: rows of cr.dbf from "CR " lines and their
// continuation lines, the DOI split, the cited journal and the record keys.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "import/output_tables.h"
#include "import/stages.h"

namespace w2d::test::outputs {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// Builds the expected raw bytes of one cr.dbf record. It starts with the blank deletion flag of a
// live dBASE record, then nr, cr, journal and DOI, blank-padded to the widths 8, 90, 40 and 90,
// which makes 229 bytes in all.
std::string ref_row(const std::string& nr, const std::string& cr, const std::string& journal, const std::string& doi) {
  return " " + pad(nr, 8) + pad(cr, 90) + pad(journal, 40) + pad(doi, 90);
}

// One parameter holds the line table to import and the cr.dbf records expected, in table order.
struct ReferenceCase {
  const char* name;
  Lines lines;
  std::vector<std::string> rows;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

// 16 bytes of author and year, 80 J's and ", V1" make 100 bytes. Cutting at 90 keeps the author,
// the year and 74 J's, while the journal, the 80 J's, is cut to its 40-byte field.
const std::string kLong = "Author A, 2000, " + std::string(80, 'J') + ", V1";

// The cases pin down these rules. Only lines from the first PT line on are read, and each CR line
// and each blank-tagged line after it is one row under its record's key. A trailing ", DOI" takes
// the next line, whatever its tag, as the rest of the DOI, so a PT line taken that way starts no
// record. Everything from the first ", DOI" goes to the DOI field. The journal is usually the
// third comma part, but for "1998, J OLD, V3" it is the second. Digits-only parts other than 0000
// become PATENT, and three blanks end a journal.
const ReferenceCase kCases[] = {
    {"group of three references, then the walk goes on",
     {{"PT ", "J"},
      {"AU ", "X"},
      {"   ", "Y Z, 1990, NOT A REFERENCE"},
      {"CR ", "Smith J, 2001, J X, V1, P2, DOI 10.1000/abc"},
      {"   ", "2001, J X, V1"},
      {"   ", "Smith J, 2001"},
      {"NR ", "3"},
      {"   ", "AFTER NR, 1999, NOT A REFERENCE"},
      {"PT ", "J"},
      {"CR ", "Jones K, 1999, J Y"},
      {"ER ", ""}},
     {ref_row("n1", "Smith J, 2001, J X, V1, P2", "J X", "DOI 10.1000/abc"), ref_row("n1", "2001, J X, V1", "J X", ""),
      ref_row("n1", "Smith J, 2001", "", ""), ref_row("n2", "Jones K, 1999, J Y", "J Y", "")}},
    {"a reference ending in , DOI takes the next line whatever its tag",
     {{"PT ", "J"},
      {"CR ", "A B, 2000, J ONE, V1, DOI"},
      {"   ", "  10.1000/xyz  "},
      {"   ", "C D, 2001, J TWO, DOI"},
      {"NR ", "12"},
      {"   ", "E F, 2002, J THREE"},
      {"TC ", "0"}},
     {ref_row("n1", "A B, 2000, J ONE, V1", "J ONE", "DOI 10.1000/xyz"),
      ref_row("n1", "C D, 2001, J TWO", "J TWO", "DOI 12"), ref_row("n1", "E F, 2002, J THREE", "J THREE", "")}},
    {"a record line taken as the rest of a DOI begins no record",
     {{"PT ", "J"}, {"CR ", "A B, 2000, J ONE, DOI"}, {"PT ", "J"}, {"CR ", "C D, 2001, J TWO"}},
     {ref_row("n1", "A B, 2000, J ONE", "J ONE", "DOI J"), ref_row("n1", "C D, 2001, J TWO", "J TWO", "")}},
    {", DOI on the last line of the table",
     {{"PT ", "J"}, {"CR ", "A B, 2000, J ONE, DOI"}},
     {ref_row("n1", "A B, 2000, J ONE", "J ONE", "DOI")}},
    {"two DOI parts split at the first",
     {{"PT ", "J"}, {"CR ", "A B, 2000, J ONE, DOI 10.1/a, DOI 10.1/b"}},
     {ref_row("n1", "A B, 2000, J ONE", "J ONE", "DOI 10.1/a, DOI 10.1/b")}},
    {"two DOI parts, the last one at the end: the next line completes it",
     {{"PT ", "J"}, {"CR ", "A B, 2000, J ONE, DOI 10.1/a, DOI"}, {"   ", "10.1/b"}, {"   ", "C D, 2001, J TWO"}},
     {ref_row("n1", "A B, 2000, J ONE", "J ONE", "DOI 10.1/a, DOI 10.1/b"),
      ref_row("n1", "C D, 2001, J TWO", "J TWO", "")}},
    {"references that begin with their year",
     {{"PT ", "J"}, {"CR ", "2001, J X, V1"}, {"   ", "2005, , J Z, V2"}, {"   ", "1999,  J Q, V3"}},
     {ref_row("n1", "2001, J X, V1", "J X", ""), ref_row("n1", "2005, , J Z, V2", "J Z", ""),
      ref_row("n1", "1999,  J Q, V3", "V3", "")}},
    {"a year of the 1900s or 2000s first: its second part, not its third, is the journal",
     {{"PT ", "J"},
      {"CR ", "1998, J OLD, V3, P4"},
      {"   ", "2011, J NEW, V5"},
      {"   ", "1998, J OLD"},
      {"   ", "2011, J NEW"},
      {"   ", "1998, J OLD 1998, V3"},
      {"   ", "1850, J OLDER, V1"},
      {"   ", "2101, J LATER, V2"},
      {"   ", "1998 ANONYMOUS REPORT"}},
     {ref_row("n1", "1998, J OLD, V3, P4", "J OLD", ""), ref_row("n1", "2011, J NEW, V5", "J NEW", ""),
      ref_row("n1", "1998, J OLD", "J OLD", ""), ref_row("n1", "2011, J NEW", "J NEW", ""),
      ref_row("n1", "1998, J OLD 1998, V3", "J OLD", ""), ref_row("n1", "1850, J OLDER, V1", "V1", ""),
      ref_row("n1", "2101, J LATER, V2", "V2", ""), ref_row("n1", "1998 ANONYMOUS REPORT", "", "")}},
    {"numbers at the end of the journal",
     {{"PT ", "J"},
      {"CR ", "Smith J, 1998, P IEEE CONF 1998, P1"},
      {"   ", "A B, 2000, J X 123, V1"},
      {"   ", "A B, 2000, J X 12, V1"},
      {"   ", "A B, 1990, 4521873, P1"},
      {"   ", "A B, 1990, 12"},
      {"   ", "A B, 1990, 0000"}},
     {ref_row("n1", "Smith J, 1998, P IEEE CONF 1998, P1", "P IEEE CONF", ""),
      ref_row("n1", "A B, 2000, J X 123, V1", "J X", ""), ref_row("n1", "A B, 2000, J X 12, V1", "J X 12", ""),
      ref_row("n1", "A B, 1990, 4521873, P1", "PATENT", ""), ref_row("n1", "A B, 1990, 12", "PATENT", ""),
      ref_row("n1", "A B, 1990, 0000", "0000", "")}},
    {"three blanks in a journal cut it",
     {{"PT ", "J"}, {"CR ", "A B, 2000, J X   Y, V1"}},
     {ref_row("n1", "A B, 2000, J X   Y, V1", "J X", "")}},
    {"two blanks in a journal do not cut it",
     {{"PT ", "J"}, {"CR ", "A B, 2000, J X  Y, V1"}},
     {ref_row("n1", "A B, 2000, J X  Y, V1", "J X  Y", "")}},
    {"a long reference is cut at 90 after its DOI is split off",
     {{"PT ", "J"}, {"CR ", kLong + ", DOI 10.1000/long"}},
     {ref_row("n1", kLong.substr(0, 90), std::string(40, 'J'), "DOI 10.1000/long")}},
    {"no comma, empty line and split pieces",
     {{"PT ", "J"},
      {"CR ", "A B, 2000, J X"},
      {"   ", "ANONYMOUS"},
      {"   ", ""},
      {"   ", "A B, 2000, JOURNAL OF A VERY LONG NAME THAT THE NORMALISATION SPLIT|||"},
      {"   ", "E, V1, P2"}},
     {ref_row("n1", "A B, 2000, J X", "J X", ""), ref_row("n1", "ANONYMOUS", "", ""), ref_row("n1", "", "", ""),
      ref_row("n1", "A B, 2000, JOURNAL OF A VERY LONG NAME THAT THE NORMALISATION SPLITE, V1, P2",
              "JOURNAL OF A VERY LONG NAME THAT THE NOR", "")}},
    {"UTF-8 characters at the cuts stay whole",
     {{"PT ", "J"},
      {"CR ", "Abe K, 2001,\xC3\x89TUDES RURALES, V1"},
      {"   ", "Ito K, 2014, " + std::string(39, 'J') + "\xC3\xA9X, V1"},
      {"   ", "Ito K, 2014, " + std::string(75, 'J') + "\xE5\xB2\xA9X, V1"}},
     {ref_row("n1", "Abe K, 2001,\xC3\x89TUDES RURALES, V1", "\xC3\x89TUDES RURALES", ""),
      ref_row("n1", "Ito K, 2014, " + std::string(39, 'J') + "\xC3\xA9X, V1", std::string(39, 'J'), ""),
      ref_row("n1", "Ito K, 2014, " + std::string(75, 'J'), std::string(40, 'J'), "")}},
    {"lines before the first PT line are never read",
     {{"FN ", "Web of Science"}, {"CR ", "X Y, 1990, J PRE"}, {"PT ", "J"}, {"CR ", "A B, 2000, J X"}},
     {ref_row("n1", "A B, 2000, J X", "J X", "")}},
    {"no PT line gives no row", {{"CR ", "A B, 2000, J X"}, {"   ", "C D, 2001, J Y"}}, {}},
};

class ReferencePass : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferencePass, WritesOneRowPerReference) {
  TempDir dir;
  // Three core rows give the records of every case, never more than two, their keys n1 and n2 in
  // order, because the reference pass takes record keys from the core rows.
  make_core({{}, {}, {}});
  // The pass fills a fresh, empty cr.dbf.
  make_reference_table();
  make_lines(GetParam().lines);
  reference_pass();
  // Records are compared as raw bytes, so the padding and the deletion flag must match too.
  EXPECT_EQ(read_dbf("cr.dbf").records, GetParam().rows);
}

// The test names are case0, case1 and so on for the same reason as in the record list tests: the
// case names hold characters that googletest does not accept.
INSTANTIATE_TEST_SUITE_P(Cases, ReferencePass, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(ReferencePassTable, RowsOfAnEarlierRunAreRemoved) {
  TempDir dir;
  make_core({{}});
  // A leftover row keyed n9 stands in for an earlier run. After the pass, only the row built from
  // this line table remains.
  make_table("cr.dbf", kReferenceLayout, {{"n9"}});
  make_lines({{"PT ", "J"}, {"CR ", "A B, 2000, J X"}});
  reference_pass();
  const DbfFile refs = read_dbf("cr.dbf");
  EXPECT_EQ(refs.records, std::vector<std::string>{ref_row("n1", "A B, 2000, J X", "J X", "")});
  // The layout survives the rerun. Each descriptor reads as name, type, width and decimals, and
  // matches the widths used by ref_row.
  EXPECT_EQ(refs.descriptors, (std::vector<std::string>{"NR C 8 0", "CR C 90 0", "JOURNALCR C 40 0", "DOI C 90 0"}));
}

}  // namespace
}  // namespace w2d::test::outputs
