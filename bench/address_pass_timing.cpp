// Times the address pass on an export: run in a folder holding data.txt
// (e.g. from make_export 200000), it runs the stages before the pass, then
// the pass, and prints the seconds of each and the rows written. With the
// argument "again" it runs only the pass, on the tables a first run left.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>

#include "import/stages.h"
#include "platform/table.h"

namespace {

template <class Stage>
double seconds(Stage stage) {
  const auto start = std::chrono::steady_clock::now();
  stage();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2 || std::string_view(argv[1]) != "again") {
      std::printf("earlier stages: %.2f s\n", seconds([] {
                    w2d::normalise_input();
                    w2d::generate();
                    w2d::load_lines();
                    w2d::core_pass();
                    w2d::text_pass();
                  }));
    }
    const double pass = seconds(w2d::address_pass);
    w2d::Table cs("cs.dbf");
    w2d::Table links("csau.dbf");
    w2d::Table lines("data.dbf");
    std::printf("address pass: %.2f s for %u lines: %u address rows, %u link rows\n", pass, lines.count(),
                cs.count(), links.count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "address_pass_timing: %s\n", e.what());
    return 1;
  }
  return 0;
}
