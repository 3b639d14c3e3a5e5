// Table layouts: the fields for creating a table, and the rows that define
// them in a structure table.
#include "import/layouts.h"

#include <string>

#include "platform/text.h"

namespace w2d {

std::vector<FieldSpec> table_fields(Layout layout) {
  std::vector<FieldSpec> fields;
  fields.reserve(layout.size());
  for (const FieldDef& f : layout) {
    const char type = upper_byte(f.type);
    fields.push_back({std::string(f.name), type, type == 'M' ? 10 : f.width, 0});
  }
  return fields;
}

void add_structure_rows(Table& structure, Layout layout) {
  const int name = structure.field("field_name");
  const int type = structure.field("field_type");
  const int len = structure.field("field_len");
  for (const FieldDef& f : layout) {
    structure.append_blank();
    structure.set_text(name, f.name);
    structure.set_text(type, std::string_view(&f.type, 1));
    if (f.width > 0) structure.set_number(len, f.width);
  }
}

}  // namespace w2d
