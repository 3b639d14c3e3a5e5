// Creates the import's tables empty: each group of field definitions goes
// through the structure table temp.dbf, from which its tables are made.
#include <string>
#include <vector>

#include "import/layouts.h"
#include "import/stages.h"
#include "platform/bytefile.h"
#include "platform/table.h"

namespace w2d {

namespace {

// The tables in the order they are created, in groups of like tables: each
// group's fields go into the structure table, from which its tables are made.
struct Group {
  Layout layout;
  std::vector<const char*> tables;
};

const std::vector<Group>& groups() {
  static const std::vector<Group> g = {
      {kLineLayout, {"data.dbf"}},  {kAuthorLayout, {"au.dbf", "af.dbf", "em.dbf"}},
      {kAddressLayout, {"cs.dbf"}}, {kReferenceLayout, {"cr.dbf"}},
      {kCoreLayout, {"core.dbf"}},  {kLinkLayout, {"csau.dbf"}},
  };
  return g;
}

}  // namespace

void generate() {
  Table area = create_structure_table("temp.dbf");
  const std::vector<Group>& all = groups();
  for (std::size_t g = 0; g < all.size(); ++g) {
    const bool last = g + 1 == all.size();
    add_structure_rows(area, all[g].layout);
    for (std::size_t i = 0; i < all[g].tables.size(); ++i) {
      const std::string table = all[g].tables[i];
      // Every table is replaced by its creation, which first makes sure that
      // no other program holds it.
      if (i > 0) {
        area.close();
        area = Table("temp.dbf");
      }
      area = create_from_structure(std::move(area), table);
    }
    if (!last) {
      area.close();
      area = Table("temp.dbf");
      area.zap();
    }
  }
  area.close();
  remove_file("temp.dbf");
}

}  // namespace w2d
