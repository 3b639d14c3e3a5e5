// Table and index speed: appends, scans, in-place updates, index building and
// seeks on rows of the line table's layout (214 bytes), against a plain
// sequential write of the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/index.h"
#include "platform/table.h"

namespace {

namespace fs = std::filesystem;

// Bytes counted per row in every throughput figure, and the size each row adds to the plain write.
constexpr std::size_t kRowBytes = 214;

// A scratch folder for the benchmark's files, removed at exit.
struct Scratch {
  fs::path dir;
  // mkdtemp replaces XXXXXX with a unique name and creates the folder; the benchmark aborts if it
  // cannot.
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "w2d-table-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = tmpl;
  }
  ~Scratch() {
    // Removal errors are ignored, so teardown at exit never throws.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(const char* name) const { return (dir / name).string(); }
};

const Scratch& scratch() {
  // Created on first use and destroyed at program exit. All benchmarks share this one folder, so
  // each one uses its own file names in it.
  static Scratch s;
  return s;
}

// The value of row i: a tag-like 3-byte field and a 210-byte text.
void fill_value(std::string& value, std::uint32_t i) {
  // Lengths run from 60 to 209, so they fit the 210-byte data field, and the first 8 characters
  // are capitals taken from a hash of i. Row 0 gives eight A's followed by 52 a's.
  value.assign(60 + i % 150, 'a');
  for (std::size_t k = 0; k < 8; ++k) value[k] = static_cast<char>('A' + (i * 2654435761u >> (4 * k)) % 26);
}

void make_lines(const std::string& path, std::uint32_t rows) {
  // The text "AU " fills the 3-byte fieldn exactly.
  w2d::Table t = w2d::create_table(path, {{"data", 'c', 210, 0}, {"fieldn", 'c', 3, 0}});
  std::string value;
  for (std::uint32_t i = 0; i < rows; ++i) {
    fill_value(value, i);
    t.append_blank();
    t.set_text(0, value);
    t.set_text(1, "AU ");
  }
  t.close();
}

void report(benchmark::State& state, std::uint32_t rows) {
  // Iterations are widened to 64 bits before multiplying, because a million rows of 214 bytes over
  // enough iterations exceeds 32 bits.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * rows * static_cast<std::int64_t>(kRowBytes));
}

void BM_PlainWrite(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string path = scratch().file("plain.bin");
  std::vector<char> block(1 << 20, 'x');
  const std::size_t total = std::size_t{rows} * kRowBytes;
  for (auto _ : state) {
    // Replaced as the table creation replaces a table: deleted, then created.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Writes in 1 MiB blocks with a shorter last one. For example, 100000 rows are 21,400,000
    // bytes: 20 full blocks and then 428,480 bytes.
    for (std::size_t done = 0; done < total;) {
      const std::size_t n = std::min(block.size(), total - done);
      if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
      done += n;
    }
    ::close(fd);
  }
  report(state, rows);
}

void BM_Append(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string path = scratch().file("append.dbf");
  // Each iteration creates the table anew and appends every row, so the time covers creation,
  // appends and close.
  for (auto _ : state) make_lines(path, rows);
  report(state, rows);
}

void BM_Scan(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string path = scratch().file("scan.dbf");
  // The table is built once outside the timed loop; each iteration opens it, reads every row and
  // closes it.
  make_lines(path, rows);
  for (auto _ : state) {
    w2d::Table t(path);
    std::size_t sum = 0;
    // Summing the text length and a raw byte gives DoNotOptimize a value that depends on every
    // read.
    for (t.go_top(); !t.eof(); t.skip()) sum += t.text(0).size() + static_cast<unsigned char>(t.raw(1)[0]);
    benchmark::DoNotOptimize(sum);
    t.close();
  }
  report(state, rows);
}

void BM_UpdateInPlace(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string path = scratch().file("update.dbf");
  make_lines(path, rows);
  for (auto _ : state) {
    w2d::Table t(path);
    for (t.go_top(); !t.eof(); t.skip()) {
      // Rows whose first letter falls in A to M get their fieldn rewritten; later iterations write
      // the same rows with the same value.
      if (t.raw(0)[0] < 'N') t.set_text(1, "TI ");
    }
    t.close();
  }
  report(state, rows);
}

void BM_IndexBuild(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string path = scratch().file("index.dbf");
  const std::string idx = scratch().file("index.idx");
  make_lines(path, rows);
  w2d::Table t(path);
  for (auto _ : state) {
    // Rebuilds the index on the first 80 characters, upper-cased, into the same file on each
    // iteration while the table stays open.
    w2d::Index ix = w2d::Index::build(t, "upper(substr(data,1,80))", idx);
    benchmark::DoNotOptimize(ix.size());
  }
  t.close();
  report(state, rows);
}

// Seeks in the index, each followed by reading the row it finds: random
// access in index order.
void BM_SeekAndRead(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string path = scratch().file("seek.dbf");
  const std::string idx = scratch().file("seek.idx");
  make_lines(path, rows);
  w2d::Table t(path);
  const w2d::Index ix = w2d::Index::build(t, "upper(substr(data,1,80))", idx);
  std::string value;
  std::uint32_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    fill_value(value, i++ % rows);
    // Seeks the first 6 characters of row i's value, which are capitals, so they can match the
    // start of the upper-cased key; i cycles through all rows. A position at or past size() counts
    // as not found, and nothing is read.
    const std::size_t pos = ix.seek(std::string_view(value).substr(0, 6));
    if (pos < ix.size()) {
      t.go_to(ix.recno(pos));
      found += t.text(0).size();
    }
  }
  benchmark::DoNotOptimize(found);
  t.close();
  // Items here are seeks, one per iteration, rather than rows.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Each benchmark runs at 100,000 and 1,000,000 rows and is timed by wall clock, so time spent
// waiting on files is counted; the seek benchmark uses only the larger table.
BENCHMARK(BM_PlainWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Append)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateInPlace)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekAndRead)->Arg(1000000)->UseRealTime();

}  // namespace
