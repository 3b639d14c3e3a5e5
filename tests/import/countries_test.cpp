// Countries of the address rows and the removal of reprint addresses that
// repeat an author address of their record.
#include "import/countries.h"

#include <gtest/gtest.h>

#include "import/address_test_tables.h"
#include "platform/table.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::AddressRow;

// Writes rows into cs.dbf, runs the country and reprint step on that table, closes it and returns
// the rows left, in stored order. Each test calls it inside its own temporary folder.
std::vector<AddressRow> run(const std::vector<AddressRow>& rows) {
  test::write_addresses(rows);
  Table cs("cs.dbf");
  countries_and_reprints(cs);
  cs.close();
  return test::read_addresses();
}

TEST(Countries, TakenFromTheLastPartOfTheAddress) {
  // Each case gives the stored address, the address after the step and the country expected. One
  // trailing period is removed. The country is the text after the last comma, without leading
  // blanks, or the whole address when there is no comma. Some last parts give USA instead, such as
  // 'MA 02115', 'CA USA' and 'JERUSALEM'. Others stay as they are, such as 'Jerusalem', 'NY -123'
  // and '69622 Villeurbanne'.
  const struct {
    const char* cs;
    const char* cs_after;
    const char* country;
  } cases[] = {
      {"Univ X, Dept Y, Boston, MA 02115 USA.", "Univ X, Dept Y, Boston, MA 02115 USA", "USA"},
      {"Univ X, Dept Y, Boston, MA 02115", "Univ X, Dept Y, Boston, MA 02115", "USA"},
      {"Univ X, Dept Y, Paris, France.", "Univ X, Dept Y, Paris, France", "France"},
      {"Univ X, Oxford, UK", "Univ X, Oxford, UK", "UK"},
      {"Univ X, London, England..", "Univ X, London, England.", "England."},
      {"Univ X", "Univ X", "Univ X"},
      {"Univ X, JERUSALEM", "Univ X, JERUSALEM", "USA"},
      {"Univ X, Jerusalem", "Univ X, Jerusalem", "Jerusalem"},
      {"", "", ""},
      {"Univ X, Seoul 151742, South Korea.", "Univ X, Seoul 151742, South Korea", "South Korea"},
      {"Univ X, Irvine, CA USA.", "Univ X, Irvine, CA USA", "USA"},
      {"Univ X, NY 1E3", "Univ X, NY 1E3", "USA"},
      {"Univ X, NY -123", "Univ X, NY -123", "NY -123"},
      {"Univ X, NY 00001", "Univ X, NY 00001", "USA"},
      {"Univ X, 69622 Villeurbanne", "Univ X, 69622 Villeurbanne", "69622 Villeurbanne"},
      {"Univ X,Oslo,Norway", "Univ X,Oslo,Norway", "Norway"},
      {",Oslo", ",Oslo", "Oslo"},
      {"Univ X, NY 5", "Univ X, NY 5", "USA"},
      {"Univ X, NY 0.0001", "Univ X, NY 0.0001", "NY 0.0001"},  // the 1 is byte 8
  };
  std::vector<AddressRow> rows;
  std::vector<AddressRow> expected;
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    // Every row belongs to record n1, and its position 1, 2, ... is never 999. So no row is a
    // reprint address, and the step removes none.
    rows.push_back({"n1", n, c.cs, ""});
    expected.push_back({"n1", n, c.cs_after, c.country});
  }
  test::TempDir dir;
  const std::vector<AddressRow> got = run(rows);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Names the failing address, since all cases share one table and one run.
    SCOPED_TRACE(cases[i].cs);
    EXPECT_EQ(got[i], expected[i]);
  }
}

TEST(Countries, LongCountryIsCutToTheField) {
  test::TempDir dir;
  const std::string country(90, 'x');
  const std::vector<AddressRow> got = run({{"n1", 1, "Univ X, " + country, ""}});
  ASSERT_EQ(got.size(), 1u);
  // The country field is 80 bytes wide, so the 90 x's are cut to 80.
  EXPECT_EQ(got[0].country, std::string(80, 'x'));
}

// A reprint-removal case. Rows at position 999 are reprint addresses and the others are author
// addresses. expected holds the rows that remain, with their countries filled.
struct DuplicateCase {
  const char* what;
  std::vector<AddressRow> rows;  // country blank: this step fills it
  std::vector<AddressRow> expected;
};

// In the last case the n1 reprint row comes after two n10 rows, yet the earlier n1 author row
// still removes it. The n10 reprint row is kept because no n10 author row comes before it. Keys
// stored as "n1" and "n10" never match each other.
const std::vector<DuplicateCase> kDuplicates = {
    {"a reprint address repeating an author address",
     {{"n1", 1, "Univ X, Dept Y, Boston, MA 02115 USA.", ""}, {"n1", 999, "Univ X, Boston, MA 02115 USA.", ""}},
     {{"n1", 1, "Univ X, Dept Y, Boston, MA 02115 USA", "USA"}}},
    {"the same pair in another country",
     {{"n1", 1, "Univ X, Dept Y, Boston, MA 02115 USA.", ""}, {"n1", 999, "Univ X, Boston, France.", ""}},
     {{"n1", 1, "Univ X, Dept Y, Boston, MA 02115 USA", "USA"}, {"n1", 999, "Univ X, Boston, France", "France"}}},
    {"an author address with a single comma compares the text before it",
     {{"n1", 1, "Univ X, USA", ""}, {"n1", 999, "Univ X, Boston, USA", ""}},
     {{"n1", 1, "Univ X, USA", "USA"}}},
    {"an author address without comma removes nothing",
     {{"n1", 1, "Univ X", ""}, {"n1", 999, "Dept Y, Univ X", ""}},
     {{"n1", 1, "Univ X", "Univ X"}, {"n1", 999, "Dept Y, Univ X", "Univ X"}}},
    {"an author address whose only comma comes first removes nothing",
     {{"n1", 1, ",Univ X", ""}, {"n1", 999, "Dept Y,Univ X", ""}},
     {{"n1", 1, ",Univ X", "Univ X"}, {"n1", 999, "Dept Y,Univ X", "Univ X"}}},
    {"a reprint address of another record stays",
     {{"n1", 1, "Univ X, Boston, USA", ""}, {"n2", 999, "Univ X, Boston, USA", ""}},
     {{"n1", 1, "Univ X, Boston, USA", "USA"}, {"n2", 999, "Univ X, Boston, USA", "USA"}}},
    {"a reprint address before the author addresses stays",
     {{"n1", 999, "Univ X, Boston, USA", ""}, {"n1", 1, "Univ X, Boston, USA", ""}},
     {{"n1", 999, "Univ X, Boston, USA", "USA"}, {"n1", 1, "Univ X, Boston, USA", "USA"}}},
    {"two matching author addresses remove the reprint row once",
     {{"n1", 1, "Univ X, Boston, USA", ""},
      {"n1", 2, "Univ Y, Boston, USA", ""},
      {"n1", 999, "Univ Z, Boston, USA", ""},
      {"n2", 1, "Univ Z, Boston, USA", ""}},
     {{"n1", 1, "Univ X, Boston, USA", "USA"},
      {"n1", 2, "Univ Y, Boston, USA", "USA"},
      {"n2", 1, "Univ Z, Boston, USA", "USA"}}},
    {"a reprint address is compared with no row after it",
     {{"n1", 999, "Univ X, Boston, USA", ""}, {"n1", 999, "Univ X, Boston, USA", ""}},
     {{"n1", 999, "Univ X, Boston, USA", "USA"}, {"n1", 999, "Univ X, Boston, USA", "USA"}}},
    {"a reprint address without author addresses stays",
     {{"n1", 999, "Univ X, Boston, USA", ""}},
     {{"n1", 999, "Univ X, Boston, USA", "USA"}}},
    {"records whose keys begin alike are compared apart",
     {{"n1", 1, "Univ X, Boston, USA", ""},
      {"n10", 999, "Univ X, Boston, USA", ""},
      {"n10", 1, "Univ Y, Oslo, Norway", ""},
      {"n1", 999, "Univ Q, Boston, USA", ""}},
     {{"n1", 1, "Univ X, Boston, USA", "USA"},
      {"n10", 999, "Univ X, Boston, USA", "USA"},
      {"n10", 1, "Univ Y, Oslo, Norway", "Norway"}}},
};

TEST(ReprintDuplicates, RemovedOnlyWithinTheRecord) {
  // Each case runs in a fresh folder, so one case's tables never reach the next.
  for (const DuplicateCase& c : kDuplicates) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    EXPECT_EQ(run(c.rows), c.expected);
  }
}

}  // namespace
}  // namespace w2d
