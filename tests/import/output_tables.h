// Test helpers for the output stages: input tables of the program's layouts,
// made by the kit's table fixture (kit/tables.h); the test kit's independent
// reader of dBASE files (support/dbf_bytes.h) reads back what the stages
// write, so that rows compare byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/layouts.h"
#include "import/stages.h"
#include "kit/tables.h"
#include "platform/table.h"
#include "support/dbf_bytes.h"
#include "support/test_support.h"

namespace w2d::test::outputs {

// A whole number right-aligned in `width` bytes, as a numeric field stores it.
inline std::string num(long value, std::size_t width) { return right(std::to_string(value), width); }

// The line table data.dbf with the given (tag, value) lines.
inline void make_lines(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::vector<TableRow> rows;
  for (const auto& [tag, value] : lines) rows.push_back({value, tag});
  make_table("data.dbf", kLineLayout, rows);
}

// One core row: field name -> value ("ab" goes to the memo).
using Row = std::vector<std::pair<std::string, std::string>>;

// core.dbf (with core.dbt) holding `rows`; each row's "nr" defaults to n<k>.
inline void make_core(const std::vector<Row>& rows) {
  std::vector<TableRow> cells;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    TableRow row(kCoreLayout.size());
    row[field_index(kCoreLayout, "nr")] = "n" + std::to_string(k + 1);
    for (const auto& [name, value] : rows[k]) {
      row[field_index(kCoreLayout, name)] = value;
    }
    cells.push_back(row);
  }
  make_table("core.dbf", kCoreLayout, cells);
}

// A table of the author layout holding (key, text) rows; positions stay blank.
inline void make_author_table(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<TableRow> cells;
  for (const auto& [key, text] : rows) cells.push_back({key, text});
  make_table(path, kAuthorLayout, cells);
}

// wc.dbf holding one row per category, keys n1, n2, ...
inline void make_categories(const std::vector<std::string>& categories) {
  std::vector<TableRow> rows;
  for (const std::string& category : categories) {
    rows.push_back({"n" + std::to_string(rows.size() + 1), category, "1"});
  }
  make_table("wc.dbf", kCategoryLayout, rows);
}

// The empty cited-reference table of a fresh import.
inline void make_reference_table() { make_table("cr.dbf", kReferenceLayout, {}); }

}  // namespace w2d::test::outputs
