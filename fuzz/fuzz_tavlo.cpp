// Fuzz target: the journal map on an arbitrary base map "tavlo.dbf". The same
// bytes serve as its memo file "tavlo.dbt", read when the map has memo fields.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  w2d::fuzz::enter_work_folder();
  static bool fixture_written = false;
  if (!fixture_written) {
    w2d::fuzz::write_core_fixture();
    fixture_written = true;
  }
  w2d::fuzz::write_input("tavlo.dbf", data, size);
  w2d::fuzz::write_input("tavlo.dbt", data, size);
  w2d::fuzz::run_journal_map();
  return 0;
}
