// The layouts of the tables that the import makes, each defined once: the
// fields in order with name, type and width. generate() and the category
// counts create their tables from them, the stages take field widths from
// them, and the tests build their input tables with them.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/table.h"

namespace w2d {

// One field as a row of the structure table defines it: name and type letter
// as they are written there (lower case), and the width; a memo field has
// none (0), the table gives it its fixed width.
struct FieldDef {
  std::string_view name;
  char type;  // 'c' character, 'n' numeric, 'm' memo
  int width;
};

// A table's fields in order: a view of one of the layouts below.
class Layout {
 public:
  // Implicit: every layout below is passed where a Layout is taken.
  template <std::size_t N>
  constexpr Layout(const std::array<FieldDef, N>& fields) : first_(fields.data()), size_(N) {}

  constexpr const FieldDef* begin() const { return first_; }
  constexpr const FieldDef* end() const { return first_ + size_; }
  constexpr std::size_t size() const { return size_; }
  constexpr const FieldDef& operator[](std::size_t i) const { return first_[i]; }

 private:
  const FieldDef* first_;
  std::size_t size_;
};

// The position of the field `name` in `layout`, from 0. A name that the
// layout does not hold throws, and so fails to compile in a constant
// expression.
constexpr std::size_t field_index(Layout layout, std::string_view name) {
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i].name == name) return i;
  }
  throw std::invalid_argument("no such field in the layout");
}

constexpr int field_width(Layout layout, std::string_view name) { return layout[field_index(layout, name)].width; }

// The largest whole number that a field of `digits` digits holds.
constexpr unsigned long largest_whole(int digits) {
  unsigned long n = 0;
  for (int i = 0; i < digits; ++i) n = n * 10 + 9;
  return n;
}

// The width of the record key `nr`, the same in every table that holds it.
inline constexpr int kKeyWidth = 8;

// data.dbf, the line table: a line's value and its tag.
inline constexpr std::array<FieldDef, 2> kLineLayout = {{{"data", 'c', 210}, {"fieldn", 'c', 3}}};

// core.dbf (with core.dbt), one row per record.
inline constexpr std::array<FieldDef, 27> kCoreLayout = {{
    {"nr", 'c', kKeyWidth}, {"ti", 'c', 254}, {"so", 'c', 154},  {"la", 'c', 10},  {"dt", 'c', 50},
    {"ab", 'm', 0},         {"sn", 'c', 15},  {"pu", 'c', 50},   {"tc", 'n', 6},   {"bp", 'c', 10},
    {"ep", 'c', 10},        {"pg", 'c', 3},   {"j9", 'c', 40},   {"py", 'c', 10},  {"pd", 'c', 10},
    {"vl", 'c', 10},        {"is", 'c', 5},   {"ut", 'c', 30},   {"rp", 'c', 254}, {"de", 'c', 254},
    {"nref", 'n', 5},       {"wc", 'c', 254}, {"sc", 'c', 254},  {"id", 'c', 254}, {"fu", 'c', 254},
    {"fx", 'c', 254},       {"pmid", 'c', 20},
}};

// au.dbf, af.dbf and em.dbf, one row per author, full-name or e-mail line;
// de.dbf and id.dbf, copies of au.dbf's structure, one row per keyword.
inline constexpr std::array<FieldDef, 3> kAuthorLayout = {
    {{"nr", 'c', kKeyWidth}, {"au", 'c', 80}, {"aunr", 'n', 4}}};

// cs.dbf, one row per address.
inline constexpr std::array<FieldDef, 4> kAddressLayout = {
    {{"nr", 'c', kKeyWidth}, {"csnr", 'n', 6}, {"cs", 'c', 254}, {"country", 'c', 80}}};

// cr.dbf, one row per cited reference.
inline constexpr std::array<FieldDef, 4> kReferenceLayout = {
    {{"nr", 'c', kKeyWidth}, {"cr", 'c', 90}, {"journalcr", 'c', 40}, {"doi", 'c', 90}}};

// csau.dbf, one row per author-address link.
inline constexpr std::array<FieldDef, 3> kLinkLayout = {
    {{"nr", 'c', kKeyWidth}, {"afnr", 'n', 6}, {"csnr", 'n', 6}}};

// wc.dbf, one row per subject category of a record: made from au.dbf's
// structure, whose fields it renames and widens where they differ.
inline constexpr std::array<FieldDef, 3> kCategoryLayout = {
    {{"nr", 'c', kKeyWidth}, {"wc", 'c', 60}, {"wcnr", 'n', 4}}};

// wc10.dbf, one row per listed subject category with its count.
inline constexpr std::array<FieldDef, 2> kCategoryCountLayout = {{{"sc", 'c', 60}, {"number", 'n', 6}}};

// The fields of `layout` as create_table() takes them: type in upper case, a
// memo field 10 wide.
std::vector<FieldSpec> table_fields(Layout layout);

// Appends one row per field of `layout` to the open structure table
// `structure`: name, type and width as the layout has them (a memo's width
// stays blank), decimals blank.
void add_structure_rows(Table& structure, Layout layout);

}  // namespace w2d
