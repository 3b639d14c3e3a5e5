// Fuzz target: the stages from the abstracts file on, which read core.dbf,
// on an arbitrary "core.dbf" that an earlier run (or another program) left
// in the folder.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  w2d::fuzz::enter_work_folder();
  static bool fixture_written = false;
  if (!fixture_written) {
    w2d::fuzz::write_core_fixture();  // core.dbt, au.dbf and wc.dbf stay; core.dbf is replaced below
    w2d::fuzz::write_tavlo_fixture();
    fixture_written = true;
  }
  w2d::fuzz::write_input("core.dbf", data, size);
  w2d::fuzz::run_stages_and_map(w2d::ImportStage::abstracts, w2d::kLastImportStage);
  return 0;
}
