// Temporary folder, input files and small fixed tables for the fuzz targets.
#include "fuzz_support.h"

#include <memory>
#include <string>
#include <string_view>

#include "import/layouts.h"
#include "import/stages.h"
#include "journalmap/stage_list.h"
#include "kit/base_map.h"
#include "kit/folder.h"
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
  Table t = create_table("core.dbf", table_fields(kCoreLayout));
  const char* journals[] = {"NATURE", "SCIENCE", "NATURE", "JOURNAL OF INFORMETRICS"};
  int k = 1;
  for (const char* so : journals) {
    t.append_blank();
    t.set_text(t.field("nr"), "n" + std::to_string(k++));
    t.set_text(t.field("so"), so);
    t.set_memo(t.field("ab"), "An abstract.");
  }
  t.close();
  Table au = create_table("au.dbf", table_fields(kAuthorLayout));
  au.append_blank();
  au.set_text(0, "n1");
  au.set_text(1, "Smith, J");
  au.set_number(2, 1);
  au.close();
  Table wc = create_table("wc.dbf", table_fields(kCategoryLayout));
  wc.append_blank();
  wc.set_text(0, "n1");
  wc.set_text(1, "Physics");
  wc.set_number(2, 1);
  wc.close();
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
