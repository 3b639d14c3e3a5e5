// Test helpers for the output stages: input tables built through the table
// layer; the kit's independent reader of dBASE files (support/dbf_bytes.h)
// reads back what the stages write, so that rows compare byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/layouts.h"
#include "import/stages.h"
#include "platform/table.h"
#include "support/dbf_bytes.h"
#include "support/test_support.h"

namespace w2d::test::outputs {

// A whole number right-aligned in `width` bytes, as a numeric field stores it.
inline std::string num(long value, std::size_t width) { return right(std::to_string(value), width); }

// The line table data.dbf with the given (tag, value) lines.
inline void make_lines(const std::vector<std::pair<std::string, std::string>>& lines) {
  Table t = create_table("data.dbf", {{"data", 'C', 210, 0}, {"fieldn", 'C', 3, 0}});
  for (const auto& [tag, value] : lines) {
    t.append_blank();
    t.set_text(1, tag);
    t.set_text(0, value);
  }
  t.close();
}

// One core row: field name -> value ("ab" goes to the memo).
using Row = std::vector<std::pair<std::string, std::string>>;

// core.dbf (with core.dbt) holding `rows`; each row's "nr" defaults to n<k>.
inline void make_core(const std::vector<Row>& rows) {
  Table t = create_table("core.dbf", table_fields(kCoreLayout));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    t.append_blank();
    t.set_text(t.field("nr"), "n" + std::to_string(k + 1));
    for (const auto& [name, value] : rows[k]) {
      if (name == "ab") {
        t.set_memo(t.field(name), value);
      } else {
        t.set_text(t.field(name), value);
      }
    }
  }
  t.close();
}

// A table of the author layout (nr C 8, au C 80, aunr N 4) holding (key, text)
// rows; positions stay blank.
inline void make_author_table(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& rows) {
  Table t = create_table(path, {{"nr", 'C', 8, 0}, {"au", 'C', 80, 0}, {"aunr", 'N', 4, 0}});
  for (const auto& [key, text] : rows) {
    t.append_blank();
    t.set_text(0, key);
    t.set_text(1, text);
  }
  t.close();
}

// wc.dbf holding one row per category, keys n1, n2, ...
inline void make_categories(const std::vector<std::string>& categories) {
  Table t = create_table("wc.dbf", {{"nr", 'C', 8, 0}, {"wc", 'C', 60, 0}, {"wcnr", 'N', 4, 0}});
  long k = 0;
  for (const std::string& category : categories) {
    t.append_blank();
    t.set_text(0, "n" + std::to_string(++k));
    t.set_text(1, category);
    t.set_number(2, 1);
  }
  t.close();
}

// The empty cited-reference table of a fresh import.
inline void make_reference_table() {
  create_table("cr.dbf", {{"nr", 'C', 8, 0}, {"cr", 'C', 90, 0}, {"journalcr", 'C', 40, 0}, {"doi", 'C', 90, 0}})
      .close();
}

}  // namespace w2d::test::outputs
