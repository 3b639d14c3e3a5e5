// Times the address pass on an export: run in a folder holding data.txt
// (e.g. from make_export 200000), it runs the stages before the pass, then
// the pass, and prints the seconds of each and the rows written. With the
// argument "again" it runs only the pass, on the tables a first run left.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>

#include "import/stage_list.h"
#include "platform/console.h"
#include "platform/table.h"

namespace {

template <class Stage>
double seconds(Stage stage) {
  const auto start = std::chrono::steady_clock::now();
  stage();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr w2d::ImportStage kPass = w2d::ImportStage::address;

}  // namespace

int main(int argc, char** argv) {
  try {
    // The stages' openings clear the screen model only, not the terminal
    // that shows the timings.
    w2d::console().set_terminal(false);
    if (argc < 2 || std::string_view(argv[1]) != "again") {
      std::printf("earlier stages: %.2f s\n", seconds([] {
                    for (const w2d::ImportStageEntry& s : w2d::kImportStages) {
                      if (s.stage == kPass) break;
                      w2d::run_stage(s);
                    }
                  }));
    }
    const double pass = seconds([] { w2d::run_stage(w2d::stage_entry(kPass)); });
    w2d::Table cs("cs.dbf");
    w2d::Table links("csau.dbf");
    w2d::Table lines("data.dbf");
    std::printf("address pass: %.2f s for %u lines: %u address rows, %u link rows\n", pass, lines.count(), cs.count(),
                links.count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "address_pass_timing: %s\n", e.what());
    return 1;
  }
  return 0;
}
