// Times the import's first stages on a real-size export: import_stages DIR
// runs the stages of the import's list up to the text pass on DIR/data.txt
// (in DIR) and prints, per stage, seconds, MB/s of input and the peak
// resident memory so far. Make the input with make_export N > DIR/data.txt.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "import/stage_list.h"
#include "platform/error.h"

namespace {

long peak_rss_kb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

double file_mb(const char* path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0.0 : static_cast<double>(size) / 1e6;
}

// The stages timed: the list's first stages, whose files are listed below.
constexpr w2d::ImportStage kLast = w2d::ImportStage::text;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: import_stages DIR (DIR holds data.txt)\n");
    return 2;
  }
  if (::chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const double input_mb = file_mb("data.txt");
  std::printf("data.txt: %.1f MB\n", input_mb);
  double total = 0;
  try {
    for (const w2d::ImportStageEntry& s : w2d::kImportStages) {
      if (s.stage > kLast) break;
      const auto start = std::chrono::steady_clock::now();
      w2d::run_stage(s);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      total += secs;
      std::printf("%-15.*s %8.3f s %9.1f MB/s  peak RSS %ld kB\n", static_cast<int>(s.name.size()), s.name.data(), secs,
                  secs > 0 ? input_mb / secs : 0.0, peak_rss_kb());
    }
  } catch (const w2d::Error& e) {
    std::fprintf(stderr, "import_stages: %s\n", e.what());
    return 1;
  }
  std::printf("%-15s %8.3f s %9.1f MB/s\n", "together", total, input_mb / total);
  for (const char* f : {"data2.txt", "data.dbf", "core.dbf", "core.dbt", "au.dbf", "af.dbf", "em.dbf", "au.idx"}) {
    std::printf("  %-9s %10.1f MB\n", f, file_mb(f));
  }
  return 0;
}
