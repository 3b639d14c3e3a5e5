// Fuzz target: every stage of the import, as the driver runs them, on an
// arbitrary "data.txt", then the journal map of its records over a small
// fixed base map.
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
    w2d::fuzz::write_tavlo_fixture();
    fixture_written = true;
  }
  w2d::fuzz::write_input("data.txt", data, size);
  try {
    w2d::run_import_stages();
  } catch (const w2d::Error&) {
    // A reported error is a correct outcome; crashes and sanitizer reports are not.
    w2d::console().reset();
    return 0;
  }
  w2d::console().reset();
  w2d::fuzz::run_journal_map();
  return 0;
}
