// Times the import's first stages on a real-size export: import_stages DIR
// runs normalise, generate, load, core pass and text pass on DIR/data.txt (in
// DIR) and prints, per stage, seconds, MB/s of input and the peak resident
// memory so far. Make the input with make_export N > DIR/data.txt.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "import/stages.h"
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
  struct Stage {
    const char* name;
    void (*run)();
  };
  const Stage stages[] = {{"normalise", w2d::normalise_input}, {"generate", w2d::generate},
                          {"load", w2d::load_lines},           {"core pass", w2d::core_pass},
                          {"text pass", w2d::text_pass}};
  double total = 0;
  try {
    for (const Stage& s : stages) {
      const auto start = std::chrono::steady_clock::now();
      s.run();
      const double secs =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      total += secs;
      std::printf("%-10s %8.3f s %9.1f MB/s  peak RSS %ld kB\n", s.name, secs,
                  secs > 0 ? input_mb / secs : 0.0, peak_rss_kb());
    }
  } catch (const w2d::Error& e) {
    std::fprintf(stderr, "import_stages: %s\n", e.what());
    return 1;
  }
  std::printf("%-10s %8.3f s %9.1f MB/s\n", "together", total, input_mb / total);
  for (const char* f : {"data2.txt", "data.dbf", "core.dbf", "core.dbt", "au.dbf", "af.dbf",
                        "em.dbf", "au.idx"}) {
    std::printf("  %-9s %10.1f MB\n", f, file_mb(f));
  }
  return 0;
}
