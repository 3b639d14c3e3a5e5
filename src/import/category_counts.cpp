// The subject-category counts: wc10.dbf with the fixed list of categories and
// how many rows of wc.dbf name each, its index sc.idx, and the counts as the
// Pajek vector file "wc10.vec".
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "import/category_names.h"
#include "import/layouts.h"
#include "import/stages.h"
#include "platform/index.h"
#include "platform/linefile.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {
namespace {

using Counts = std::array<unsigned long, kCategoryCount>;

// wc10.dbf with one row per listed name, in list order, counts blank.
Table make_category_table() {
  Table structure = create_structure_table("temp.dbf");
  add_structure_rows(structure, kCategoryCountLayout);
  Table categories = create_from_structure(std::move(structure), "wc10.dbf");
  const int name = categories.field("sc", "C");
  for (std::string_view listed : kCategoryNames) {
    categories.append_blank();
    categories.set_text(name, listed);
  }
  return categories;
}

// Counts every row of wc.dbf under the first name, in index order, that
// begins with its category upper-cased without trailing blanks. A category
// that begins no name, and an empty one, count nowhere.
Counts count_categories(const Index& names) {
  Counts counts{};
  Table categories("wc.dbf");
  const int category = categories.field("wc", "C");
  std::string wanted;
  for (; !categories.eof(); categories.skip()) {
    wanted.assign(rtrim(categories.raw(category)));
    if (wanted.empty()) continue;
    upper_in_place(wanted);
    const std::size_t pos = names.seek(wanted);
    if (pos < names.size()) ++counts[names.recno(pos) - 1];
  }
  categories.close();
  return counts;
}

// A count beyond the six digits of the field is stored as the field's
// overflow mark; the vector file still gets the exact count.
void store_counts(Table& table, const Counts& counts) {
  const int number = table.field("number", "N");
  for (std::size_t row = 0; row < counts.size(); ++row) {
    if (counts[row] == 0) continue;
    table.go_to(static_cast<std::uint32_t>(row + 1));
    table.set_number(number, static_cast<double>(counts[row]));
  }
}

// The Pajek vector file: the vertex count and one count per line, each after
// its LF, and a closing LF from an empty last line.
void write_vector_file(const Counts& counts) {
  LineFile vec("wc10.vec");
  vec.line("*Vertices " + whole_to_text(kCategoryCount));
  for (unsigned long count : counts) vec.line(whole_to_text(count));
  vec.line("");
  vec.close();
}

}  // namespace

void category_counts() {
  Table categories = make_category_table();
  const Index names = Index::build(categories, "sc", "sc.idx");
  const Counts counts = count_categories(names);
  store_counts(categories, counts);
  categories.close();
  write_vector_file(counts);
}

}  // namespace w2d
