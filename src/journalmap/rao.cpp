// The Rao-Stirling diversity of the set over the base map (overlay.dbf).
#include <cmath>
#include <cstddef>
#include <vector>

#include "journalmap/journalmap.h"
#include "platform/table.h"

namespace w2d {

namespace {

// The fixed box of the map whose diagonal is the unit of distance.
constexpr double kXSpan = 3.3241;
constexpr double kYSpan = 2.0854;

struct Journal {
  double npubl, x, y;
  double share;  // npubl / total_records
};

}  // namespace

double rao_stirling() {
  Table overlay("overlay.dbf");
  const int npubl = overlay.field("npubl", "NF");
  const int x = overlay.field("x", "NF");
  const int y = overlay.field("y", "NF");

  // One scan: the total and the journals with records, in record order.
  double total_records = 0;
  std::vector<Journal> journals;
  for (overlay.go_top(); !overlay.eof(); overlay.skip()) {
    const double n = overlay.number(npubl);
    total_records += n;
    if (n != 0) journals.push_back({n, overlay.number(x), overlay.number(y), 0});
  }
  overlay.close();

  for (Journal& j : journals) j.share = j.npubl / total_records;

  // Every pair once, the earlier journal first, summed in record order; the
  // operations and their order are those of a walk over the table rows (a
  // share computed once is the same number as one computed per pair).
  const double diagonal = std::sqrt(kXSpan * kXSpan + kYSpan * kYSpan);
  double d = 0;
  for (std::size_t i = 0; i < journals.size(); ++i) {
    const Journal& first = journals[i];
    for (std::size_t j = i + 1; j < journals.size(); ++j) {
      const Journal& second = journals[j];
      const double dx = std::abs(first.x - second.x);
      const double dy = std::abs(first.y - second.y);
      const double distance = std::sqrt(dx * dx + dy * dy) / diagonal;
      d += first.share * second.share * distance;
    }
  }
  return d * 2;
}

}  // namespace w2d
