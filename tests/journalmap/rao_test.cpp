// Rao-Stirling diversity: worked values and the exact sum of the row walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "journalmap/fixtures.h"
#include "journalmap/journalmap.h"
#include "platform/table.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace w2d::test {
namespace {

using namespace fixtures;

const std::vector<FieldSpec> kLayout = {
    {"id", 'N', 6, 0}, {"npubl", 'N', 6, 0}, {"x", 'N', 12, 4}, {"y", 'N', 12, 4}};

struct RaoCase {
  const char* name;
  std::vector<Row> rows;        // id, npubl, x, y
  const char* shown;            // d in width 8 with 4 decimals, leading blanks removed
  std::optional<double> exact;  // d to the last bit, where the worked value is exact
};

TEST(RaoStirling, WorkedValues) {
  const std::vector<RaoCase> cases = {
      {"two corner journals", {{"1", "1", "0", "0"}, {"2", "1", "3.3241", "2.0854"}}, "0.5000", 0.5},
      {"journals without records around and between",
       {{"1", "0", "5", "5"}, {"2", "1", "0", "0"}, {"3", "0", "1", "1"},
        {"4", "1", "3.3241", "2.0854"}, {"5", "0", "-3", "2"}},
       "0.5000", std::nullopt},
      {"unequal shares", {{"1", "1", "0", "0"}, {"2", "3", "3.3241", "2.0854"}}, "0.3750", std::nullopt},
      {"one journal", {{"1", "3", "1", "1"}, {"2", "0", "2", "2"}}, "0.0000", std::nullopt},
      {"no journal with records", {{"1", "0", "1", "1"}, {"2", "0", "2", "2"}}, "0.0000", std::nullopt},
      {"no rows", {}, "0.0000", std::nullopt},
      {"same position", {{"1", "2", "1", "1"}, {"2", "5", "1", "1"}}, "0.0000", std::nullopt},
      {"outside the box", {{"1", "1", "0", "0"}, {"2", "1", "6.6482", "4.1708"}}, "1.0000", std::nullopt},
      {"far apart", {{"1", "1", "0", "0"}, {"2", "1", "9000", "0"}}, "********", std::nullopt},
  };
  for (const RaoCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_table("overlay.dbf", kLayout, c.rows);
    const double d = rao_stirling();
    EXPECT_EQ(std::string(ltrim(num_to_text(d, 8, 4))), c.shown) << d;
    if (c.exact) {
      EXPECT_EQ(d, *c.exact);
    }
  }
}

// The diversity as the row walk computes it: from each journal with records
// over every later row, back by record number, then doubled.
double walk(const std::string& path) {
  Table t(path);
  const int npubl = t.field("npubl"), x = t.field("x"), y = t.field("y");
  double spubl = 0;
  for (t.go_top(); !t.eof(); t.skip()) spubl += t.number(npubl);
  const double diagonal = std::sqrt(std::pow(3.3241, 2) + std::pow(2.0854, 2));
  double d = 0;
  t.go_top();
  while (!t.eof()) {
    if (t.number(npubl) == 0) {
      t.skip();
      continue;
    }
    const std::uint32_t rec = t.recno();
    const double n1 = t.number(npubl), x1 = t.number(x), y1 = t.number(y);
    t.skip();
    while (!t.eof()) {
      if (t.number(npubl) != 0) {
        const double n2 = t.number(npubl), x2 = t.number(x), y2 = t.number(y);
        const double veuclid = std::sqrt(std::pow(std::abs(x1 - x2), 2) +
                                         std::pow(std::abs(y1 - y2), 2)) / diagonal;
        d = d + (n1 / spubl) * (n2 / spubl) * veuclid;
      }
      t.skip();
    }
    t.go_to(rec);
    t.skip();
  }
  t.close();
  return d * 2;
}

TEST(RaoStirling, SumsThePairsInTheOrderOfTheRowWalkToTheLastBit) {
  TempDir dir;
  // A fixed pseudo-random map: about a third of 600 journals with records.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % 100000u;
  };
  std::vector<Row> rows;
  for (int i = 1; i <= 600; ++i) {
    const std::uint32_t r = next();
    const std::string n = r % 3 == 0 ? std::to_string(1 + r % 40) : "0";
    rows.push_back({std::to_string(i), n, std::to_string((next() % 70000) / 10000.0 - 3.5),
                    std::to_string((next() % 50000) / 10000.0 - 2.5)});
  }
  make_table("overlay.dbf", kLayout, rows);
  const double expected = walk("overlay.dbf");
  const double d = rao_stirling();
  EXPECT_EQ(std::memcmp(&d, &expected, sizeof d), 0) << d << " vs " << expected;
  EXPECT_GT(d, 0.1);
}

}  // namespace
}  // namespace w2d::test
