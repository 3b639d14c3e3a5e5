// Times the import's output stages on an export: output_stages FOLDER
// [--again], where FOLDER holds data.txt (e.g. from make_export). The stages
// before the reference pass run first (their total is shown; --again reuses
// the tables of an earlier run instead); then the reference pass, the keyword
// and category tables, the abstracts file, the category counts and the
// record list, each with its rows per second.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "import/stages.h"
#include "platform/console.h"
#include "platform/table.h"

namespace {

double cpu_seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Timing {
  double wall, user, system;
};

Timing time_of(void (*stage)()) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  stage();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_SELF, &after);
  return {wall, cpu_seconds(after.ru_utime) - cpu_seconds(before.ru_utime),
          cpu_seconds(after.ru_stime) - cpu_seconds(before.ru_stime)};
}

std::uint32_t rows_of(const char* path) {
  w2d::Table t(path);
  const std::uint32_t n = t.count();
  t.close();
  return n;
}

void report(const char* stage, const Timing& t, std::uint32_t rows, const char* what) {
  std::printf("%-16s %7.3f s wall %7.3f s user %7.3f s system %10u %-14s %10.0f per s\n", stage, t.wall,
              t.user, t.system, rows, what, rows / t.wall);
}

}  // namespace

int main(int argc, char** argv) {
  const bool again = argc == 3 && std::string(argv[2]) == "--again";
  if (argc != 2 && !again) {
    std::fprintf(stderr, "usage: output_stages FOLDER [--again] (FOLDER holding data.txt)\n");
    return 2;
  }
  try {
    std::filesystem::current_path(argv[1]);
    w2d::console().set_output(false);
    if (!again) {
      Timing before{0, 0, 0};
      for (auto stage : {w2d::normalise_input, w2d::generate, w2d::load_lines, w2d::core_pass,
                         w2d::text_pass, w2d::address_pass}) {
        const Timing t = time_of(stage);
        before = {before.wall + t.wall, before.user + t.user, before.system + t.system};
      }
      report("stages before", before, rows_of("data.dbf"), "data.dbf rows");
    }
    report("reference pass", time_of(w2d::reference_pass), rows_of("data.dbf"), "data.dbf rows");
    std::printf("%-16s %56u cr.dbf rows\n", "", rows_of("cr.dbf"));
    report("keyword tables", time_of(w2d::keyword_tables), rows_of("core.dbf"), "core rows");
    std::printf("%-16s %56u de+id+wc rows\n", "", rows_of("de.dbf") + rows_of("id.dbf") + rows_of("wc.dbf"));
    report("abstracts file", time_of(w2d::abstracts_file), rows_of("core.dbf"), "core rows");
    std::printf("%-16s %56ju bytes of abstract.txt\n", "",
                static_cast<std::uintmax_t>(std::filesystem::file_size("abstract.txt")));
    report("category counts", time_of(w2d::category_counts), rows_of("wc.dbf"), "wc.dbf rows");
    report("record list", time_of(w2d::record_list), rows_of("core.dbf"), "core rows");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "output_stages: %s\n", e.what());
    return 1;
  }
  return 0;
}
