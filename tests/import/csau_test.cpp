// Author-address links: the lookup of each listed name among the full names,
// the upper-case fallback among the author names, and the rows linked.
#include "import/csau.h"

#include <gtest/gtest.h>

#include "import/address_test_tables.h"
#include "platform/index.h"
#include "platform/table.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::LinkRow;
using test::NameRow;

// One call of AuthorLinks::link. full_names becomes af.dbf and names becomes au.dbf, each row
// giving record, name and number. list is the address's author list and position its address
// number. links holds the csau.dbf rows expected, as record, author-row number and address number.
struct LinkCase {
  const char* what;
  std::vector<NameRow> full_names;  // af.dbf
  std::vector<NameRow> names;       // au.dbf
  std::string list;
  std::string key;  // as the core table holds it, 8 characters
  int position;
  std::vector<LinkRow> links;
};

// Builds both indexes that the link step searches: full names by au as stored, and author names by
// upper(au), so an upper-case search form can find them.
std::vector<LinkRow> run_link(const LinkCase& c) {
  test::write_names("af.dbf", c.full_names);
  test::write_names("au.dbf", c.names);
  test::write_address_tables();
  {
    Table af("af.dbf");
    const Index full_index = Index::build(af, "au", "au8.idx");
    Table au("au.dbf");
    const Index name_index = Index::build(au, "upper(au)", "au9.idx");
    Table links("csau.dbf");
    AuthorLinks author_links(af, full_index, au, name_index, links);
    author_links.link(c.list, c.key, c.position);
    links.close();
    au.close();
    af.close();
  }
  return test::read_links();
}

// Lists open with '[' and split at ';', and blanks before a name are removed. Links follow list
// order, then the matching rows in index order. In the first case Smith, John (full-name row 2)
// links before Doe, Jane (row 1), both at address 3. The author names are searched only when the
// full-name search finds no row at all. A longer name it begins, or a row of another record, is
// enough to block that fallback.
const std::vector<LinkCase> kCases = {
    {"two names link in list order",
     {{"n1", "Doe, Jane", 1}, {"n1", "Smith, John", 2}},
     {},
     "[Smith, John; Doe, Jane",
     "n1      ",
     3,
     {{"n1", 2, 3}, {"n1", 1, 3}}},
    {"the same name in three records links the current one",
     {{"n1", "Smith, John", 1}, {"n2", "Lee, A", 1}, {"n2", "Smith, John", 2}, {"n3", "Smith, John", 1}},
     {},
     "[Lee, A; Smith, John",
     "n2      ",
     1,
     {{"n2", 1, 1}, {"n2", 2, 1}}},
    {"a name twice in the current record links both rows",
     {{"n1", "Smith, John", 1}, {"n1", "Doe, Jane", 2}, {"n1", "Smith, John", 3}},
     {},
     "[Smith, John; Doe, Jane",
     "n1      ",
     2,
     {{"n1", 1, 2}, {"n1", 3, 2}, {"n1", 2, 2}}},
    {"rows of a record that do not stand together",
     {{"n1", "Smith, John", 1}, {"n2", "Smith, John", 1}, {"n1", "Smith, John", 4}},
     {},
     "[Smith, John; X",
     "n1      ",
     1,
     {{"n1", 1, 1}, {"n1", 4, 1}}},
    {"a prefix hit among the full names links nothing and blocks the author lookup",
     {{"n1", "Smith, Jane", 1}},
     {{"n1", "SMITH, J", 1}},
     "[Smith, J; Nobody, X",
     "n1      ",
     1,
     {}},
    {"a full name of another record blocks the author lookup",
     {{"n2", "Smith, J", 1}},
     {{"n1", "SMITH, J", 1}},
     "[Smith, J; Nobody, X",
     "n1      ",
     1,
     {}},
    {"the upper-case form finds an author row stored in upper case",
     {{"n1", "Other, Q", 1}},
     {{"n1", "SMITH, JA", 2}},
     "[Smith, Jane; Other, Q",
     "n1      ",
     1,
     {{"n1", 2, 1}, {"n1", 1, 1}}},
    {"an author row stored in mixed case never links",
     {},
     {{"n1", "Smith, JA", 2}},
     "[Smith, Jane; Smith, JA",
     "n1      ",
     1,
     {}},
    {"upper-case author rows of several records: the walk reaches the current one",
     {},
     {{"n1", "SMITH, JA", 1}, {"n2", "Lee, B", 1}, {"n2", "SMITH, JA", 3}},
     "[Smith, Jane; Nobody, X",
     "n2      ",
     5,
     {{"n2", 3, 5}}},
    {"a mixed-case author row first in the index ends the walk",
     {},
     {{"n1", "Smith, Ja", 1}, {"n2", "SMITH, JA", 3}},
     "[Smith, Jane; Nobody, X",
     "n2      ",
     5,
     {}},
    {"a name found nowhere leaves the next name's lookup unchanged",
     {{"n1", "Doe, Jane", 2}},
     {{"n1", "DOE, JA", 7}},
     "[Nobody, X; Doe, Jane",
     "n1      ",
     1,
     {{"n1", 2, 1}}},
    {"blanks before a name are removed",
     {{"n1", "Smith, John", 1}, {"n1", "Doe, Jane", 2}},
     {},
     "[   Smith, John;   Doe, Jane",
     "n1      ",
     1,
     {{"n1", 1, 1}, {"n1", 2, 1}}},
    {"a blank after a name finds only an equal full name, then the author row",
     {{"n1", "Smith, Jane", 1}},
     {{"n1", "SMITH, J", 4}},
     "[Smith, J ; Nobody, X",
     "n1      ",
     2,
     {{"n1", 4, 2}}},
    {"an empty name links a blank full name",
     {{"n1", "Doe, Jane", 2}, {"n1", "", 3}},
     {},
     "[Doe, Jane;; ",
     "n1      ",
     1,
     {{"n1", 2, 1}, {"n1", 3, 1}, {"n1", 3, 1}}},
    {"an empty name without blank full names links nothing and blocks the author lookup",
     {{"n1", "Doe, Jane", 2}},
     {{"n1", "", 5}},
     "[;Doe, Jane",
     "n1      ",
     1,
     {{"n1", 2, 1}}},
    {"no full names at all: every name goes to the author rows",
     {},
     {{"n1", "DOE, JA", 1}, {"n1", "LEE, B", 2}},
     "[Lee, B; Doe, Jane",
     "n1      ",
     4,
     {{"n1", 2, 4}, {"n1", 1, 4}}},
};

// Each case gets a fresh folder, so the tables and .idx files of one case never reach the next.
TEST(Csau, LinksListedAuthorsToTheAddress) {
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    EXPECT_EQ(run_link(c), c.links);
  }
}

// One AuthorLinks serves two calls, and rows are appended in call order. The n2 call links only
// n2's Smith, J, even though Doe, A exists in n1.
TEST(Csau, LinksAcrossCallsAccumulateInCallOrder) {
  test::TempDir dir;
  test::write_names("af.dbf", {{"n1", "Smith, J", 1}, {"n1", "Doe, A", 2}, {"n2", "Smith, J", 1}});
  test::write_names("au.dbf", {});
  test::write_address_tables();
  {
    Table af("af.dbf");
    const Index full_index = Index::build(af, "au", "au8.idx");
    Table au("au.dbf");
    const Index name_index = Index::build(au, "upper(au)", "au9.idx");
    Table links("csau.dbf");
    AuthorLinks author_links(af, full_index, au, name_index, links);
    author_links.link("[Doe, A; Smith, J", "n1      ", 2);
    author_links.link("[Smith, J; Doe, A", "n2      ", 1);
    links.close();
  }
  // In n1, Doe, A is row 2 and Smith, J is row 1, both at address 2. Then n2's Smith, J follows at
  // address 1.
  EXPECT_EQ(test::read_links(), (std::vector<LinkRow>{{"n1", 2, 2}, {"n1", 1, 2}, {"n2", 1, 1}}));
}

// The cases show the search form. It is the upper-case surname, comma and blank, then the first
// two bytes of the given name. Without ', ' it is only the first three bytes. Trailing blanks are
// dropped. The cut counts bytes, so a two-byte character keeps only its first byte.
TEST(Csau, SearchForm) {
  const struct {
    const char* name;
    const char* form;
  } cases[] = {
      {"Smith, John A.", "SMITH, JO"}, {"Smith, J", "SMITH, J"},     {"Smith, J  ", "SMITH, J"},
      {"Smith", "SMI"},                {"Li", "LI"},                 {"", ""},
      {"Smith,John", "SMI"},           {"van Ost, Teun Bas", "VAN OST, TE"},
      {"Muller, Jörg", "MULLER, J\xc3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(search_form(c.name), c.form);
  }
}

}  // namespace
}  // namespace w2d
