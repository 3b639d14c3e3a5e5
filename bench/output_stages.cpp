// Times the import's output stages on an export: output_stages FOLDER
// [--again], where FOLDER holds data.txt (e.g. from make_export). The stages
// of the import's list before the reference pass run first (their total is
// shown; --again reuses the tables of an earlier run instead); then every
// stage from the reference pass on (the reference pass, the keyword and
// category tables, the abstracts file, the category counts with the record
// list), each with its rows per second.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/resource.h>

#include "import/stage_list.h"
#include "platform/console.h"
#include "platform/table.h"

namespace {

using w2d::ImportStage;

constexpr ImportStage kFirstTimed = ImportStage::reference;

double cpu_seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

struct Timing {
  double wall, user, system;
};

Timing time_of(const w2d::ImportStageEntry& stage) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  w2d::run_stage(stage);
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

void report(std::string_view stage, const Timing& t, std::uint32_t rows, const char* what) {
  std::printf("%-31.*s %7.3f s wall %7.3f s user %7.3f s system %10u %-14s %10.0f per s\n",
              static_cast<int>(stage.size()), stage.data(), t.wall, t.user, t.system, rows, what, rows / t.wall);
}

// A stage's timing, per row of the table that it walks, and what it wrote.
void report_stage(ImportStage stage, std::string_view name, const Timing& t) {
  switch (stage) {
    case ImportStage::reference:
      report(name, t, rows_of("data.dbf"), "data.dbf rows");
      std::printf("%-31s %56u cr.dbf rows\n", "", rows_of("cr.dbf"));
      return;
    case ImportStage::keywords:
      report(name, t, rows_of("core.dbf"), "core rows");
      std::printf("%-31s %56u de+id+wc rows\n", "", rows_of("de.dbf") + rows_of("id.dbf") + rows_of("wc.dbf"));
      return;
    case ImportStage::abstracts:
      report(name, t, rows_of("core.dbf"), "core rows");
      std::printf("%-31s %56ju bytes of abstract.txt\n", "",
                  static_cast<std::uintmax_t>(std::filesystem::file_size("abstract.txt")));
      return;
    case ImportStage::counts_and_list:
      report(name, t, rows_of("core.dbf"), "core rows");
      std::printf("%-31s %56u wc.dbf rows counted\n", "", rows_of("wc.dbf"));
      return;
    default:
      report(name, t, rows_of("core.dbf"), "core rows");
      return;
  }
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
    // The stages' openings clear the screen model only, not the terminal
    // that shows the timings.
    w2d::console().set_terminal(false);
    Timing before{0, 0, 0};
    for (const w2d::ImportStageEntry& stage : w2d::kImportStages) {
      if (stage.stage < kFirstTimed) {
        if (again) continue;
        const Timing t = time_of(stage);
        before = {before.wall + t.wall, before.user + t.user, before.system + t.system};
        continue;
      }
      if (stage.stage == kFirstTimed && !again) report("stages before", before, rows_of("data.dbf"), "data.dbf rows");
      report_stage(stage.stage, stage.name, time_of(stage));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "output_stages: %s\n", e.what());
    return 1;
  }
  return 0;
}
