// Temporary folder, input files and small fixed tables for the fuzz targets.
#include "fuzz_support.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/layouts.h"
#include "import/stages.h"
#include "journalmap/stage_list.h"
#include "kit/base_map.h"
#include "kit/folder.h"
#include "kit/tables.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/table.h"

namespace w2d::fuzz {

void enter_work_folder() {
  // Made on the first call; removed when the process ends.
  static std::unique_ptr<test::TempDir> folder;
  if (folder) return;
  folder = std::make_unique<test::TempDir>();
  console().set_output(false);
  // The import's openings clear the screen model only, not the terminal.
  console().set_terminal(false);
  console().set_keys([] { return -1; });
}

void write_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
  test::write_file(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

void write_core_fixture() {
  const char* journals[] = {"NATURE", "SCIENCE", "NATURE", "JOURNAL OF INFORMETRICS"};
  std::vector<test::TableRow> records;
  for (const char* so : journals) {
    test::TableRow row(kCoreLayout.size());
    row[field_index(kCoreLayout, "nr")] = "n" + std::to_string(records.size() + 1);
    row[field_index(kCoreLayout, "so")] = so;
    row[field_index(kCoreLayout, "ab")] = "An abstract.";
    records.push_back(std::move(row));
  }
  test::make_table("core.dbf", kCoreLayout, records);
  test::make_table("au.dbf", kAuthorLayout, {{"n1", "Smith, J", "1"}});
  test::make_table("wc.dbf", kCategoryLayout, {{"n1", "Physics", "1"}});
}

void write_tavlo_fixture() {
  Table t = create_table("tavlo.dbf", test::base_map_layout(120));
  const char* titles[] = {"NATURE", "SCIENCE", "JOURNAL OF INFORMETRICS"};
  int k = 1;
  for (const char* title : titles) {
    t.append_blank();
    t.set_number(t.field("id"), k);
    t.set_text(t.field("title"), title);
    t.set_text(t.field("citedj"), title);
    t.set_number(t.field("x"), 0.5 * k);
    t.set_number(t.field("y"), -0.25 * k);
    t.set_number(t.field("blondel"), k);
    ++k;
  }
  t.close();
}

void run_journal_map() {
  try {
    MapRun run;
    run_map_stages(run, MapStage::diversity);
  } catch (const Error&) {
    // A reported error is a correct outcome; crashes and sanitizer reports are not.
  }
}

void run_stages_and_map(ImportStage from, ImportStage up_to) {
  try {
    run_import_stages(from, up_to);
  } catch (const Error&) {
    return;
  }
  run_journal_map();
}

}  // namespace w2d::fuzz
