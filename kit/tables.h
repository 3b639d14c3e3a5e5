// The table fixture: a table of a given layout holding given rows, written
// through the table layer. It needs only the table layer and the import's
// layouts, no test framework, so the fuzz targets and the benchmark tools can
// use it too.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/layouts.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d::test {

// A row as texts in layout order. A missing cell (std::nullopt, or one past
// the row's end) leaves its field as a new row has it. A character field
// takes its text, a numeric field (N, F) the number that its text reads as,
// a memo field (M) its text in the memo file. An empty text leaves a
// character or numeric field blank; a memo field is assigned it.
using TableRow = std::vector<std::optional<std::string>>;

// Creates `path` with `layout` and `rows`, and closes it.
inline void make_table(const std::string& path, const std::vector<FieldSpec>& layout,
                       const std::vector<TableRow>& rows) {
  Table t = create_table(path, layout);
  for (const TableRow& row : rows) {
    t.append_blank();
    for (std::size_t i = 0; i < row.size() && i < layout.size(); ++i) {
      if (!row[i]) continue;
      const std::string& text = *row[i];
      const int field = static_cast<int>(i);
      const char type = upper_byte(layout[i].type);
      if (type == 'M') {
        t.set_memo(field, text);
      } else if (text.empty()) {
        continue;
      } else if (type == 'N' || type == 'F') {
        t.set_number(field, std::strtod(text.c_str(), nullptr));
      } else {
        t.set_text(field, text);
      }
    }
  }
  t.close();
}

// The same with one of the program's own layouts.
inline void make_table(const std::string& path, Layout layout, const std::vector<TableRow>& rows) {
  make_table(path, table_fields(layout), rows);
}

// The fields `names` of `layout`, in that order: a table with only the fields
// that a stage looks up.
inline std::vector<FieldSpec> fields_of(Layout layout, std::initializer_list<std::string_view> names) {
  const std::vector<FieldSpec> all = table_fields(layout);
  std::vector<FieldSpec> some;
  for (std::string_view name : names) some.push_back(all[field_index(layout, name)]);
  return some;
}

}  // namespace w2d::test
