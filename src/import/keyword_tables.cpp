// The keyword and category tables: the lists in core.dbf's fields de, id and
// wc split item by item into de.dbf, id.dbf and wc.dbf, one row per item with
// the record key and the item's position in its list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "import/layouts.h"
#include "import/stages.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {
namespace {

// Where one list goes: the core field it comes from and the item and
// position fields of the table being filled.
struct ListSplit {
  std::string_view list_field;
  std::string_view item_field;
  std::string_view position_field;
};

void append_item(Table& out, int nr, int item, int position, std::string_view key, std::string_view text, int number) {
  out.append_blank();
  out.set_text(nr, key);
  out.set_text(item, text);
  out.set_number(position, number);
}

// Appends one row per item of every core record's list to `out`. Items are
// separated by ";" and the byte after it, whatever that byte is (a character
// that byte begins stays whole with the next item); they are
// stored as they stand (the field width cuts them), never trimmed at the front.
void split_lists(Table& out, const ListSplit& split) {
  Table core("core.dbf");
  const int core_nr = core.field("nr", "C");
  const int list = core.field(split.list_field, "C");
  const int nr = out.field("nr", "C");
  const int item = out.field(split.item_field, "C");
  const int position = out.field(split.position_field, "N");

  for (; !core.eof(); core.skip()) {
    const std::string_view key = core.raw(core_nr);
    std::string_view rest = core.raw(list);
    if (!not_blank(rest)) continue;
    std::size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) {
      append_item(out, nr, item, position, key, rtrim(rest), 1);
      continue;
    }
    int number = 0;
    while (semicolon != std::string_view::npos) {
      ++number;
      const std::string_view text = rest.substr(0, semicolon);
      rest = utf8_tail(rest, semicolon + 2);
      append_item(out, nr, item, position, key, text, number);
      semicolon = rest.find(';');
    }
    if (not_blank(rest)) append_item(out, nr, item, position, key, rest, number + 1);
  }
  core.close();
}

// de.dbf or id.dbf: an empty copy of au.dbf's structure, then the split.
void keyword_table(const std::string& path, std::string_view list_field) {
  {
    Table authors("au.dbf");
    authors.copy_structure(path);
    authors.close();
  }
  Table out(path);
  split_lists(out, {list_field, "au", "aunr"});
  out.close();
}

// wc.dbf is made from au.dbf's structure, which keeps its fields' number and
// types: the two layouts may differ only in names and widths.
constexpr bool category_layout_fits_author_layout() {
  if (kCategoryLayout.size() != kAuthorLayout.size()) return false;
  for (std::size_t i = 0; i < kCategoryLayout.size(); ++i) {
    if (kCategoryLayout[i].type != kAuthorLayout[i].type) return false;
  }
  return true;
}
static_assert(category_layout_fits_author_layout(), "wc.dbf is made from au.dbf's structure");

// wc.dbf: made from au.dbf's structure as rows in temp.dbf, whose rows then
// take the names and widths of the category layout where they differ (the
// second becomes WC C 60, the third WCNR); temp.dbf keeps those rows.
void category_table() {
  {
    Table authors("au.dbf");
    authors.copy_structure_extended("temp.dbf");
    authors.close();
  }
  Table structure("temp.dbf");
  const int name = structure.field("field_name", "C");
  const int width = structure.field("field_len", "N");
  for (std::size_t i = 0; i < kCategoryLayout.size(); ++i) {
    const FieldDef& from = kAuthorLayout[i];
    const FieldDef& to = kCategoryLayout[i];
    if (from.name == to.name && from.width == to.width) continue;
    structure.go_to(static_cast<std::uint32_t>(i + 1));
    if (from.name != to.name) structure.set_text(name, upper(to.name));
    if (from.width != to.width) structure.set_number(width, to.width);
  }
  Table out = create_from_structure(std::move(structure), "wc.dbf");
  split_lists(out, {"wc", "wc", "wcnr"});
  out.close();
}

}  // namespace

void keyword_tables() {
  keyword_table("de.dbf", "de");
  keyword_table("id.dbf", "id");
  category_table();
}

}  // namespace w2d
