// Rao-Stirling diversity: values worked out by hand on small maps, and the
// line and "Rao.txt" that the closing screen makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "journalmap/fixtures.h"
#include "journalmap/stage_list.h"
#include "platform/console.h"
#include "platform/table.h"
#include "support/console_fixture.h"
#include "support/test_support.h"

namespace w2d::test {
namespace {

using namespace fixtures;

const std::vector<FieldSpec> kLayout = {{"id", 'N', 6, 0}, {"npubl", 'N', 6, 0}, {"x", 'N', 12, 4}, {"y", 'N', 12, 4}};

// The unit of distance is the diagonal of the box 3.3241 by 2.0854:
//   D = sqrt(3.3241^2 + 2.0854^2) = sqrt(11.04964081 + 4.34889316)
//     = sqrt(15.39853397) = 3.92409658...
// A journal with n records has the share n / N, N the records of all rows;
// d = 2 * (sum over pairs i before j of share(i) * share(j) * distance(i, j) / D).
struct RaoCase {
  const char* name;
  std::vector<Row> rows;  // id, npubl, x, y
  double d;
  const char* shown;  // the diversity text on the result line
};

// Journals with one record each in the two corners of the box, `pairs` of
// them, each pair with a row without records between: N = 2 * pairs, and
// each of the pairs * pairs pairs of journals in different corners adds
// (1 / N)^2 * 1, so d = 2 * pairs^2 / (2 * pairs)^2 = 0.5.
std::vector<Row> two_corners(int pairs) {
  std::vector<Row> rows;
  for (int i = 0; i < pairs; ++i) {
    rows.push_back({std::to_string(rows.size() + 1), "1", "0", "0"});
    rows.push_back({std::to_string(rows.size() + 1), "0", "1.5", "-0.5"});
    rows.push_back({std::to_string(rows.size() + 1), "1", "3.3241", "2.0854"});
  }
  return rows;
}

class RaoStirling : public ConsoleTest {};

TEST_F(RaoStirling, WorkedValuesOnTheScreenAndInTheFile) {
  const std::vector<RaoCase> cases = {
      // Shares 1/2 and 1/2 at distance D / D = 1: d = 2 * 1/2 * 1/2 * 1.
      {"two corner journals", {{"1", "1", "0", "0"}, {"2", "1", "3.3241", "2.0854"}}, 0.5, "0.5000"},
      // N = 1 + 1 + 2 = 4, shares 1/4, 1/4, 1/2; distances A-B 3, A-C 5 and
      // B-C 4 map units:
      //   1/4 * 1/4 * 3 + 1/4 * 1/2 * 5 + 1/4 * 1/2 * 4 = 0.1875 + 0.625 + 0.5 = 1.3125
      //   d = 2 * 1.3125 / D = 2.625 / 3.92409658 = 0.66894378
      {"three journals, rows without records around and between",
       {{"1", "0", "5", "5"},
        {"2", "1", "0", "0"},
        {"3", "0", "1", "1"},
        {"4", "1", "3", "0"},
        {"5", "2", "3", "4"},
        {"6", "0", "-3", "2"}},
       0.66894378016,
       "0.6689"},
      // Shares 1/4 and 3/4 at distance 1: d = 2 * 1/4 * 3/4 = 0.375.
      {"unequal shares", {{"1", "1", "0", "0"}, {"2", "3", "3.3241", "2.0854"}}, 0.375, "0.3750"},
      {"one journal", {{"1", "3", "1", "1"}, {"2", "0", "2", "2"}}, 0, "0.0000"},
      // N = 0: no pair, no division.
      {"no journal with records", {{"1", "0", "1", "1"}, {"2", "0", "2", "2"}}, 0, "0.0000"},
      {"no rows", {}, 0, "0.0000"},
      {"same position", {{"1", "2", "1", "1"}, {"2", "5", "1", "1"}}, 0, "0.0000"},
      // Twice the diagonal: distance 2, d = 2 * 1/2 * 1/2 * 2.
      {"outside the box", {{"1", "1", "0", "0"}, {"2", "1", "6.6482", "4.1708"}}, 1.0, "1.0000"},
      // d = 2 * 1/2 * 1/2 * 9000 / D = 4500 / 3.92409658 = 1146.7607660:
      // more than the 8 characters of the text.
      {"far apart", {{"1", "1", "0", "0"}, {"2", "1", "9000", "0"}}, 1146.7607660, "********"},
      {"three hundred journals in each corner", two_corners(300), 0.5, "0.5000"},
  };
  for (const RaoCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_table("overlay.dbf", kLayout, c.rows);
    console().clear_screen();
    MapRun run;
    run_map_stages(run, MapStage::diversity, MapStage::closing_screen);
    EXPECT_NEAR(run.diversity, c.d, 1e-9 * std::max(1.0, c.d));
    const std::string line = std::string(" Rao-Stirling diversity is: ") + c.shown;
    EXPECT_EQ(console().row_text(16), row_with(0, line));
    EXPECT_EQ(read_file("Rao.txt"), "\n" + line + "\n");
  }
}

}  // namespace
}  // namespace w2d::test
