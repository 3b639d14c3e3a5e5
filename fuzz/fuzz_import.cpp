// Fuzz target: every stage of the import, as the driver runs them, on an
// arbitrary "data.txt", then the journal map of its records over a small
// fixed base map.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  w2d::fuzz::enter_work_folder();
  static bool fixture_written = false;
  if (!fixture_written) {
    w2d::fuzz::write_tavlo_fixture();
    fixture_written = true;
  }
  w2d::fuzz::write_input("data.txt", data, size);
  w2d::fuzz::run_stages_and_map(w2d::ImportStage::normalise, w2d::kLastImportStage);
  return 0;
}
