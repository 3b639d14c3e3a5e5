// Test helper for the import's passes: runs the first stages on a given export
// in the current (temporary) folder and reads tables back row by row.
//
//   w2d::test::TempDir dir;
//   w2d::test::run_import("PT J\nAU Smith, J\nER\n");            // through text_pass
//   w2d::test::run_import(export_text, w2d::ImportStage::core);  // stop earlier
//   address_pass();                                              // the stage under test
//   auto rows = w2d::test::table_rows("cs.dbf");
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "import/stage_list.h"
#include "platform/console.h"
#include "platform/table.h"
#include "support/dbf_bytes.h"
#include "support/test_support.h"

namespace w2d::test {

// Writes `data_txt` as "data.txt" into the current folder, then runs the
// import's stages from the first up to and including `last`, as the driver
// runs them.
inline void run_import(const std::string& data_txt, ImportStage last = ImportStage::text) {
  write_file("data.txt", data_txt);
  // The openings clear the screen model only, not a terminal showing the tests.
  console().set_terminal(false);
  run_import_stages(last);
}

// Every row of the table `path` in record order, each as its fields' stored
// bytes (full width, blanks included); a memo field gives its text instead.
inline std::vector<std::vector<std::string>> table_rows(const std::string& path) {
  Table t(path);
  std::vector<std::vector<std::string>> rows;
  for (t.go_top(); !t.eof(); t.skip()) {
    std::vector<std::string> row;
    for (std::size_t f = 0; f < t.fields().size(); ++f) {
      const int i = static_cast<int>(f);
      row.push_back(t.fields()[f].type == 'M' ? t.memo(i) : std::string(t.raw(i)));
    }
    rows.push_back(std::move(row));
  }
  t.close();
  return rows;
}

// One field of every row of `path` (by name, ignoring case), as table_rows
// gives it.
inline std::vector<std::string> column(const std::string& path, std::string_view field) {
  Table t(path);
  const int i = t.field(field);
  const bool memo = t.fields()[static_cast<std::size_t>(i)].type == 'M';
  std::vector<std::string> values;
  for (t.go_top(); !t.eof(); t.skip()) {
    values.push_back(memo ? t.memo(i) : std::string(t.raw(i)));
  }
  t.close();
  return values;
}

}  // namespace w2d::test
