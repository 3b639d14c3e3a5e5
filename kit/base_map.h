// The field layout of a base map "tavlo.dbf" as the demo map has it, for the
// tests, the fuzz targets and the benchmark tools.
#pragma once

#include <vector>

#include "platform/table.h"

namespace w2d::test {

// id N 6, title C `title_width`, citedj C 40, x N 8.4, y N 8.4, weight N 6.2,
// npubl N 6, cluster N 5, blondel N 5, red N 3, green N 3, blue N 3. The
// demo map in examples/ has titles of 254 bytes.
inline std::vector<FieldSpec> base_map_layout(int title_width = 100) {
  return {{"id", 'N', 6, 0},     {"title", 'C', title_width, 0}, {"citedj", 'C', 40, 0},
          {"x", 'N', 8, 4},      {"y", 'N', 8, 4},               {"weight", 'N', 6, 2},
          {"npubl", 'N', 6, 0},  {"cluster", 'N', 5, 0},         {"blondel", 'N', 5, 0},
          {"red", 'N', 3, 0},    {"green", 'N', 3, 0},           {"blue", 'N', 3, 0}};
}

}  // namespace w2d::test
