// Creates the import's tables empty: each group of field definitions goes
// through the structure table temp.dbf, from which its tables are made.
#include <string>
#include <vector>

#include "import/stages.h"
#include "platform/bytefile.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

namespace {

struct Row {
  const char* name;
  const char* type;
  int width;  // 0: not assigned
};

struct Group {
  std::vector<Row> rows;
  std::vector<const char*> tables;
};

// The fields of core.dbf, one row per record.
const std::vector<Row>& core_layout() {
  static const std::vector<Row> rows = {
      {"nr", "c", 8},   {"ti", "c", 254}, {"so", "c", 154}, {"la", "c", 10},  {"dt", "c", 50},
      {"ab", "m", 0},   {"sn", "c", 15},  {"pu", "c", 50},  {"tc", "n", 6},   {"bp", "c", 10},
      {"ep", "c", 10},  {"pg", "c", 3},   {"j9", "c", 40},  {"py", "c", 10},  {"pd", "c", 10},
      {"vl", "c", 10},  {"is", "c", 5},   {"ut", "c", 30},  {"rp", "c", 254}, {"de", "c", 254},
      {"nref", "n", 5}, {"wc", "c", 254}, {"sc", "c", 254}, {"id", "c", 254}, {"fu", "c", 254},
      {"fx", "c", 254}, {"pmid", "c", 20},
  };
  return rows;
}

const std::vector<Group>& groups() {
  static const std::vector<Group> g = {
      {{{"data", "c", 210}, {"fieldn", "c", 3}}, {"data.dbf"}},
      {{{"nr", "c", 8}, {"au", "c", 80}, {"aunr", "n", 4}}, {"au.dbf", "af.dbf", "em.dbf"}},
      {{{"nr", "c", 8}, {"csnr", "n", 6}, {"cs", "c", 254}, {"country", "c", 80}}, {"cs.dbf"}},
      {{{"nr", "c", 8}, {"cr", "c", 90}, {"journalcr", "c", 40}, {"doi", "c", 90}}, {"cr.dbf"}},
      {core_layout(), {"core.dbf"}},
      {{{"nr", "c", 8}, {"afnr", "n", 6}, {"csnr", "n", 6}}, {"csau.dbf"}},
  };
  return g;
}

}  // namespace

std::vector<FieldSpec> core_table_fields() {
  std::vector<FieldSpec> fields;
  for (const Row& row : core_layout()) {
    const char type = upper_byte(row.type[0]);
    fields.push_back({row.name, type, type == 'M' ? 10 : row.width, 0});
  }
  return fields;
}

void generate() {
  remove_file("temp.dbf");
  Table area = create_structure_table("temp.dbf");
  const std::vector<Group>& all = groups();
  for (std::size_t g = 0; g < all.size(); ++g) {
    const bool last = g + 1 == all.size();
    {
      const int name = area.field("field_name");
      const int type = area.field("field_type");
      const int len = area.field("field_len");
      for (const Row& row : all[g].rows) {
        area.append_blank();
        area.set_text(name, row.name);
        area.set_text(type, row.type);
        if (row.width > 0) area.set_number(len, row.width);
      }
    }
    for (std::size_t i = 0; i < all[g].tables.size(); ++i) {
      const std::string table = all[g].tables[i];
      // csau.dbf is replaced by the creation itself, which first makes sure
      // that no other program holds it.
      if (!last) remove_file(table);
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
