// Fuzz target: the stages from the abstracts file on, which read core.dbf,
// on an arbitrary "core.dbf" that an earlier run (or another program) left
// in the folder.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "import/stage_list.h"
#include "platform/console.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  w2d::fuzz::enter_work_folder();
  static bool fixture_written = false;
  if (!fixture_written) {
    w2d::fuzz::write_core_fixture();  // core.dbt, au.dbf and wc.dbf stay; core.dbf is replaced below
    w2d::fuzz::write_tavlo_fixture();
    fixture_written = true;
  }
  w2d::fuzz::write_input("core.dbf", data, size);
  try {
    w2d::run_import_stages(w2d::ImportStage::abstracts, w2d::kLastImportStage);
  } catch (const w2d::Error&) {
    // A reported error is a correct outcome; crashes and sanitizer reports are not.
    w2d::console().reset();
    return 0;
  }
  w2d::console().reset();
  w2d::fuzz::run_journal_map();
  return 0;
}
