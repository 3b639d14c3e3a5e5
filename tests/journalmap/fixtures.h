// Hand-made tables for the journal map tests: base maps (of the kit's
// base_map_layout()), overlays and core tables with only the fields the
// stages look up by name, all made by the kit's table fixture.
#pragma once

#include <string>
#include <vector>

#include "kit/base_map.h"
#include "kit/tables.h"
#include "platform/table.h"

namespace w2d::test::fixtures {

// A row as texts in layout order (see TableRow).
using Row = TableRow;

// A base-map row of base_map_layout() (weight 0.3, npubl 0, cluster 7,
// colour 1, 2, 3: the values that the overlay replaces).
Row journal(int id, const std::string& title, const std::string& citedj, double x, double y, int blondel = 3);

// core.dbf with the fields nr and so of the core layout, one row per source
// title.
void make_core(const std::vector<std::string>& sources);

// The rows of a table as bytes (flag byte first), concatenated.
std::string record_bytes(const std::string& path);

}  // namespace w2d::test::fixtures
