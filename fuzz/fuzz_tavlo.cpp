// Fuzz target: the journal map on an arbitrary base map "tavlo.dbf". The same
// bytes serve as its memo file "tavlo.dbt", read when the map has memo fields.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "journalmap/journalmap.h"
#include "platform/console.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  w2d::fuzz::enter_work_folder();
  static bool fixture_written = false;
  if (!fixture_written) {
    w2d::fuzz::write_core_fixture();
    fixture_written = true;
  }
  w2d::fuzz::write_input("tavlo.dbf", data, size);
  w2d::fuzz::write_input("tavlo.dbt", data, size);
  try {
    w2d::journal_overlay();
    w2d::map_file();
    w2d::console().reset();
    (void)w2d::rao_stirling();
  } catch (const w2d::Error&) {
    // A reported error is a correct outcome; crashes and sanitizer reports are not.
  }
  w2d::console().reset();
  return 0;
}
