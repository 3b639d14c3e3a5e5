// Hand-made tables for the journal map tests: base maps, overlays and core
// tables with only the fields the stages look up by name.
#pragma once

#include <string>
#include <vector>

#include "platform/table.h"

namespace w2d::test::fixtures {

// A row as texts in layout order; numeric fields are parsed and stored as
// numbers, character fields as texts. An empty text leaves a field blank.
using Row = std::vector<std::string>;

// Creates `path` with `layout` and `rows`, and closes it.
void make_table(const std::string& path, const std::vector<FieldSpec>& layout,
                const std::vector<Row>& rows);

// The layout of the demo base map: id N 6, title C 100, citedj C 40,
// x N 8.4, y N 8.4, weight N 6.2, npubl N 6, cluster N 5, blondel N 5,
// red N 3, green N 3, blue N 3.
std::vector<FieldSpec> demo_layout();
// A base-map row of the demo layout (weight 0.3, npubl 0, cluster 7,
// colour 1, 2, 3: the values that the overlay replaces).
Row journal(int id, const std::string& title, const std::string& citedj, double x, double y,
            int blondel = 3);

// core.dbf with the fields nr C 8 and so C 154, one row per source title.
void make_core(const std::vector<std::string>& sources);

// The rows of a table as bytes (flag byte first), concatenated.
std::string record_bytes(const std::string& path);
// A whole file with the date bytes 1-3 of its header masked.
std::string masked_table(const std::string& path);

}  // namespace w2d::test::fixtures
