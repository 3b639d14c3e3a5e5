// Hand-made tables for the journal map tests.
#include "journalmap/fixtures.h"

#include "import/layouts.h"

namespace w2d::test::fixtures {

// Fills the twelve base-map fields in layout order, with the weight, npubl, cluster and colour
// fixed at values the overlay replaces; std::to_string writes x and y with six decimals.
Row journal(int id, const std::string& title, const std::string& citedj, double x, double y, int blondel) {
  return {std::to_string(id),      title, citedj, std::to_string(x),
          std::to_string(y),       "0.3", "0",    "7",
          std::to_string(blondel), "1",   "2",    "3"};
}

void make_core(const std::vector<std::string>& sources) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < sources.size(); ++i) rows.push_back({"n" + std::to_string(i + 1), sources[i]});
  // Keys run "n1", "n2" and so on, in the order of the sources; the table has only the fields nr
  // and so.
  make_table("core.dbf", fields_of(kCoreLayout, {"nr", "so"}), rows);
}

std::string record_bytes(const std::string& path) {
  Table t(path);
  std::string out;
  // Each record() includes the leading flag byte, so the result is the records' stored bytes one
  // after the other.
  for (t.go_top(); !t.eof(); t.skip()) out.append(t.record());
  t.close();
  return out;
}

}  // namespace w2d::test::fixtures
