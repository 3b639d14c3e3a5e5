// Speed of the journal map stages on a 20,000-journal base map of which 5,000
// journals hold records: the overlay (by record count), the map file and the
// Rao-Stirling diversity. Each benchmark runs the journal map's list up to the
// stage before the one it times, then that stage's entry of the list.
#include <benchmark/benchmark.h>

#include <cctype>
#include <string>

#include "import/layouts.h"
#include "import/stages.h"
#include "journalmap/stage_list.h"
#include "kit/base_map.h"
#include "kit/folder.h"
#include "platform/table.h"

namespace {

constexpr int kJournals = 20000;
constexpr int kMatched = 5000;

std::string title_of(int j) { return "Journal of Studies in Topic " + std::to_string(j) + " and Its Applications"; }

void make_base_map() {
  w2d::Table t = w2d::create_table("tavlo.dbf", w2d::test::base_map_layout(254));
  for (int j = 1; j <= kJournals; ++j) {
    t.append_blank();
    t.set_number(0, j);
    t.set_text(1, title_of(j));
    t.set_text(2, "J STUD TOPIC " + std::to_string(j));
    t.set_number(3, (j * 7919 % 33241) / 10000.0);
    t.set_number(4, (j * 104729 % 20854) / 10000.0);
    t.set_number(7, j % 20);
    t.set_number(8, j % 17);
    for (int c = 9; c < 12; ++c) t.set_number(c, (j * (c + 3)) % 256);
  }
  t.close();
}

// core.dbf in its 27-field layout: the records name 5,000 of the journals in
// turn (every fourth), one record in ten a journal outside the base map, in
// upper or mixed case.
void make_core(int records) {
  w2d::Table t = w2d::create_table("core.dbf", w2d::table_fields(w2d::kCoreLayout));
  int matched = 0;
  for (int i = 1; i <= records; ++i) {
    t.append_blank();
    t.set_text(0, "n" + std::to_string(i));
    std::string so = i % 10 == 0 ? "Unknown Journal " + std::to_string(i % 997)
                                 : title_of(1 + (matched++ * 7 % kMatched) * (kJournals / kMatched));
    if (i % 2 == 0)
      for (char& c : so) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    t.set_text(2, so);
  }
  t.close();
}

void BM_JournalOverlay(benchmark::State& state) {
  w2d::test::TempDir dir;  // a fresh working folder per benchmark
  make_base_map();
  make_core(static_cast<int>(state.range(0)));
  w2d::MapRun run;
  for (auto _ : state) w2d::run_stage(w2d::stage_entry(w2d::MapStage::overlay), run);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["journals"] = kJournals;
}
BENCHMARK(BM_JournalOverlay)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_MapFile(benchmark::State& state) {
  w2d::test::TempDir dir;
  make_base_map();
  make_core(50000);
  w2d::MapRun run;
  w2d::run_map_stages(run, w2d::MapStage::overlay);
  for (auto _ : state) w2d::run_stage(w2d::stage_entry(w2d::MapStage::map_file), run);
  state.SetItemsProcessed(state.iterations() * kJournals);
}
BENCHMARK(BM_MapFile)->Unit(benchmark::kMillisecond);

void BM_RaoStirling(benchmark::State& state) {
  w2d::test::TempDir dir;
  make_base_map();
  make_core(50000);
  w2d::MapRun run;
  w2d::run_map_stages(run, w2d::MapStage::map_file);
  // The stage reads overlay.dbf and leaves its result in `run`, which is read
  // below: nothing of it can be left out.
  for (auto _ : state) w2d::run_stage(w2d::stage_entry(w2d::MapStage::diversity), run);
  state.counters["pairs"] = kMatched * (kMatched - 1) / 2.0;
  state.counters["d"] = run.diversity;
}
BENCHMARK(BM_RaoStirling)->Unit(benchmark::kMillisecond);

}  // namespace
