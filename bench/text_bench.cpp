// Throughput of the text and number functions that run once per row or field.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace {

// Formats eight values, among them negative zero and 1e-7, with 12 and the argument's decimals
// (Arg 0 and Arg 4); clearing keeps the reserved buffer, so each pass mostly times formatting
// rather than allocation.
void BM_AppendNum(benchmark::State& state) {
  const std::vector<double> values = {0.31416, 1234.5, -0.0, 99.96, 7.0, 0.125, 123456.0, 1e-7};
  std::string out;
  out.reserve(64);
  const int decimals = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (double v : values) {
      out.clear();
      w2d::append_num(out, v, 12, decimals);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counted per formatted value, so the reported rate is values per second, not passes over the
  // list.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}
BENCHMARK(BM_AppendNum)->Arg(0)->Arg(4);

void BM_LeadingNumber(benchmark::State& state) {
  const std::vector<std::string> texts = {"  123", "45 pages", "-3.25", "WOS:0001", "2001", "1.5E-2"};
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(w2d::leading_number(t, true));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}
BENCHMARK(BM_LeadingNumber);

void BM_ReplaceAll(benchmark::State& state) {
  std::string text;
  // Each piece is 25 bytes holding one "|||", so Arg(4) gives 100 bytes with four matches to
  // remove.
  for (long i = 0; i < state.range(0); ++i) text += "Univ Nowhere; Dept X|||; ";
  for (auto _ : state) benchmark::DoNotOptimize(w2d::replace_all(text, "|||", ""));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_ReplaceAll)->Arg(4)->Arg(64);

void BM_UpperInPlace(benchmark::State& state) {
  std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  // Lowering after upper-casing puts the text back to all lower case, so every pass converts the
  // same input.
  for (auto _ : state) {
    w2d::upper_in_place(text);
    w2d::lower_in_place(text);
    benchmark::DoNotOptimize(text.data());
  }
  // Each pass converts the text twice, once each way, hence the factor 2.
  state.SetBytesProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_UpperInPlace)->Arg(100)->Arg(254);

}  // namespace
