// The working folder's files as a tampered-with, shared or interrupted folder
// leaves them: every output replaces whatever entry has its name (a link, a
// pipe, a socket, a device) and never writes through a link or into a pipe or
// device; the base map is only read, also when other runs or readers share
// it; one run at a time works in a folder; what an
// interrupted run leaves behind (a file empty, cut short, or the folder as a
// kill after any change to a file leaves it) blocks no later run. Each case
// runs the built program on the demo export and compares the whole folder
// with a clean run's, byte for byte (the dates of tables masked).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/dbf_bytes.h"
#include "support/folder_snapshot.h"
#include "support/programs.h"
#include "support/special_entries.h"
#include "support/test_support.h"

extern char** environ;

namespace w2d {
namespace {

namespace fs = std::filesystem;
using test::demo_inputs;
using test::differences;
using test::Finished;
using test::read_file;
using test::run_program_in;
using test::snapshot;
using test::Snapshot;
using test::TempDir;
using test::write_file;

const fs::path kExamples = test::examples_dir();

// Every file that a run on the demo export writes, by the kind of its writer:
// tables, the memo file, indexes, text files (written a line at a time or
// copied through a buffer) and the echo file of the screen.
const std::vector<std::string> kTables = {"data.dbf", "au.dbf",   "af.dbf", "em.dbf", "cs.dbf",
                                          "cr.dbf",   "core.dbf", "csau.dbf", "de.dbf", "id.dbf",
                                          "wc.dbf",   "wc10.dbf", "temp.dbf", "overlay.dbf"};
const std::vector<std::string> kMemos = {"core.dbt"};
const std::vector<std::string> kIndexes = {"au.idx", "au8.idx", "au9.idx", "nr.idx", "sc.idx", "so1.idx", "so3.idx"};
const std::vector<std::string> kTextFiles = {"data2.txt", "temp.txt", "abstract.txt", "batch.txt", "wc10.vec",
                                             "tavlo.txt"};
const std::vector<std::string> kEchoFiles = {"Rao.txt"};

std::vector<std::string> outputs_of(std::initializer_list<const std::vector<std::string>*> kinds) {
  std::vector<std::string> all;
  for (const auto* kind : kinds) all.insert(all.end(), kind->begin(), kind->end());
  return all;
}

std::vector<std::string> all_outputs() {
  return outputs_of({&kTables, &kMemos, &kIndexes, &kTextFiles, &kEchoFiles});
}

// The folder of a complete run on the demo inputs.
Snapshot clean_run(const fs::path& folder) {
  demo_inputs(folder);
  const Finished got = run_program_in(folder.string());
  EXPECT_EQ(got.status, 0) << got.err;
  return snapshot(folder);
}

// ---- Running the program in the background ----

// Starts the program in `folder` with standard input, output and error on
// the descriptors given and `env` ("NAME=value") over this environment.
pid_t start_program(const fs::path& folder, int in, int out, int err, const std::vector<std::string>& env = {}) {
  std::vector<std::string> vars(env);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var(*e);
    const std::string name = var.substr(0, var.find('='));
    bool replaced = false;
    for (const std::string& v : env) replaced = replaced || v.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) vars.push_back(var);
  }
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string binary = WOS2DBF_BINARY;
  char* argv[] = {binary.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for `pid`: its exit status, or minus the signal that ended it.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1000;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A descriptor of /dev/null, closed when dropped.
struct DevNull {
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ~DevNull() { ::close(fd); }
};

// Runs the program in `folder` as run_program_in does (its output kept in
// files beside the folder), ending it after `seconds`: a run that waits for
// ever fails the test instead of hanging it.
Finished run_within(const fs::path& folder, int seconds) {
  const DevNull null;
  const std::string out_file = folder.string() + ".out", err_file = folder.string() + ".err";
  const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = start_program(folder, null.fd, out, err);
  ::close(out);
  ::close(err);
  // The process's descriptor becomes readable when it ends.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool in_time = ended < 0;  // without one, the run is awaited without a limit
  if (ended >= 0) {
    pollfd p{ended, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&p, 1, seconds * 1000)) < 0 && errno == EINTR) {
    }
    in_time = ready == 1;
    ::close(ended);
  }
  if (!in_time) ::kill(pid, SIGKILL);
  const int status = wait_for(pid);
  Finished got{status, read_file(out_file), read_file(err_file)};
  if (!in_time) got.err += "(still running after " + std::to_string(seconds) + " seconds, killed)";
  return got;
}

// ---- Cases of one output each ----

// A case about one output: its name and what stands in its place (`kind`,
// named `kind_name` in the case's name).
template <typename Kind>
struct OutputCase {
  std::string output;
  Kind kind;
  const char* kind_name;
};

template <typename Kind>
std::ostream& operator<<(std::ostream& os, const OutputCase<Kind>& c) {
  return os << c.kind_name << " " << c.output;
}

template <typename Kind>
std::string output_case_name(const testing::TestParamInfo<OutputCase<Kind>>& info) {
  std::string name = std::string(info.param.kind_name) + "_";
  for (char c : info.param.output) name.push_back(c == '.' ? '_' : c);
  return name;
}

// Every kind for every output.
template <typename Kind>
std::vector<OutputCase<Kind>> output_cases(const std::vector<std::string>& outputs,
                                           const std::vector<std::pair<Kind, const char*>>& kinds) {
  std::vector<OutputCase<Kind>> cases;
  for (const std::string& output : outputs) {
    for (const auto& [kind, name] : kinds) cases.push_back({output, kind, name});
  }
  return cases;
}

// ---- Links in place of an output ----

enum class Link { kToAFile, kLeadingNowhere, kHard };
using LinkCase = OutputCase<Link>;

class LinkInPlaceOfAnOutput : public testing::TestWithParam<LinkCase> {};

// The output is made anew in the folder as a clean run makes it; the file the
// link leads to keeps its bytes, and nothing appears beside it.
TEST_P(LinkInPlaceOfAnOutput, IsReplacedNeverWrittenThrough) {
  const LinkCase& c = GetParam();
  TempDir dir;
  const Snapshot clean = clean_run("clean");
  const fs::path outside = fs::absolute("outside");
  fs::create_directory(outside);
  const std::string kept = "Notes of Ilka Varnow, kept elsewhere.\n";
  write_file((outside / "notes.txt").string(), kept);
  demo_inputs("work");
  const fs::path in_place = fs::path("work") / c.output;
  switch (c.kind) {
    case Link::kToAFile:
      fs::create_symlink(outside / "notes.txt", in_place);
      break;
    case Link::kLeadingNowhere:
      fs::create_symlink(outside / "new.txt", in_place);
      break;
    case Link::kHard:
      fs::create_hard_link(outside / "notes.txt", in_place);
      break;
  }

  const Finished got = run_program_in("work");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(differences(snapshot("work"), clean), "");
  // Outside the folder: the one file as it was, now of one name again.
  EXPECT_EQ(snapshot(outside), (Snapshot{{"notes.txt", kept}}));
}

INSTANTIATE_TEST_SUITE_P(FolderFiles, LinkInPlaceOfAnOutput,
                         testing::ValuesIn(output_cases<Link>(all_outputs(),
                                                              {{Link::kToAFile, "SymbolicLinkToAFile"},
                                                               {Link::kLeadingNowhere, "SymbolicLinkLeadingNowhere"},
                                                               {Link::kHard, "HardLink"}})),
                         output_case_name<Link>);

// ---- Pipes, sockets and devices in place of an output ----

using test::Special;
using SpecialCase = OutputCase<Special>;

class SpecialEntryInPlaceOfAnOutput : public testing::TestWithParam<SpecialCase> {};

// The entry is removed and the output made anew as a clean run makes it:
// nothing waits on a pipe, fails on a socket or is written into a device.
TEST_P(SpecialEntryInPlaceOfAnOutput, IsReplacedByTheFile) {
  const SpecialCase& c = GetParam();
  TempDir dir;
  const Snapshot clean = clean_run("clean");
  demo_inputs("work");
  const std::string in_place = "work/" + c.output;
  if (const int e = test::make_special_entry(c.kind, in_place); e != 0) {
    if (c.kind == Special::kCharacterDevice) {
      GTEST_SKIP() << "cannot make a device node here (" << std::strerror(e) << "); making one takes a root user";
    }
    FAIL() << std::strerror(e);
  }

  const Finished got = run_within("work", 60);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(differences(snapshot("work"), clean), "");
}

// One output of each writer: tables (one made with the others of its layout,
// one from a structure table), the memo file, an index, the working copy of
// the input, text files written a line at a time or copied, the echo file.
INSTANTIATE_TEST_SUITE_P(FolderFiles, SpecialEntryInPlaceOfAnOutput,
                         testing::ValuesIn(output_cases<Special>({"au.dbf", "wc.dbf", "core.dbt", "au.idx", "data2.txt",
                                                                  "wc10.vec", "batch.txt", "tavlo.txt", "Rao.txt"},
                                                                 {{Special::kFifo, "Fifo"},
                                                                  {Special::kSocket, "Socket"},
                                                                  {Special::kCharacterDevice, "CharacterDevice"}})),
                         output_case_name<Special>);

// ---- Leftovers of an interrupted run ----

enum class Leftover { kEmpty, kCutInHalf, kOtherBytes };
using LeftoverCase = OutputCase<Leftover>;

class LeftoverOfAnInterruptedRun : public testing::TestWithParam<LeftoverCase> {};

// A table, memo or index file left empty, cut short (as a full disk or a kill
// leaves it) or holding other bytes is replaced like any other file.
TEST_P(LeftoverOfAnInterruptedRun, IsReplacedAsByACleanRun) {
  const LeftoverCase& c = GetParam();
  TempDir dir;
  const Snapshot clean = clean_run("clean");
  demo_inputs("work");
  const std::string whole = read_file("clean/" + c.output);
  ASSERT_GT(whole.size(), 2u);
  const std::string left = c.kind == Leftover::kEmpty       ? std::string()
                           : c.kind == Leftover::kCutInHalf ? whole.substr(0, whole.size() / 2)
                                                                : std::string("Left here by a spreadsheet.\r\n");
  write_file("work/" + c.output, left);

  const Finished got = run_program_in("work");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(differences(snapshot("work"), clean), "");
}

INSTANTIATE_TEST_SUITE_P(FolderFiles, LeftoverOfAnInterruptedRun,
                         testing::ValuesIn(output_cases<Leftover>(outputs_of({&kTables, &kMemos, &kIndexes}),
                                                                  {{Leftover::kEmpty, "Empty"},
                                                                   {Leftover::kCutInHalf, "CutInHalf"},
                                                                   {Leftover::kOtherBytes, "OtherBytes"}})),
                         output_case_name<Leftover>);

// The lists above name every file of a run, so the cases cover each.
TEST(FolderFiles, OutputListsNameEveryFileOfARun) {
  TempDir dir;
  const Snapshot clean = clean_run("clean");
  std::vector<std::string> names;
  for (const auto& entry : clean) {
    if (entry.first != "data.txt" && entry.first != "tavlo.dbf") names.push_back(entry.first);
  }
  std::vector<std::string> listed = all_outputs();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(names, listed);
}

// ---- A base map shared with others ----

// Runs started together in several folders whose tavlo.dbf links to one base
// map (symbolic and hard links alike) all succeed, many times over, and the
// map keeps its bytes.
TEST(FolderFiles, RunsInFoldersSharingOneBaseMapAllSucceed) {
  TempDir dir;
  Snapshot clean = clean_run("clean");
  clean.erase("tavlo.dbf");
  const fs::path map = fs::absolute("maps/tavlo.dbf");
  fs::create_directory("maps");
  fs::copy_file(kExamples / "tavlo.dbf", map);
  const std::string map_bytes = read_file(map.string());
  constexpr int kFolders = 8;
  constexpr int kRounds = 25;
  for (int f = 0; f < kFolders; ++f) {
    const fs::path folder = "share" + std::to_string(f);
    fs::create_directory(folder);
    fs::copy_file(kExamples / "data.txt", folder / "data.txt");
    if (f % 2 == 0) {
      fs::create_symlink(map, folder / "tavlo.dbf");
    } else {
      fs::create_hard_link(map, folder / "tavlo.dbf");
    }
  }
  const DevNull null;
  std::vector<std::string> failures;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> runs;
    for (int f = 0; f < kFolders; ++f) {
      const std::string err_file = "share" + std::to_string(f) + ".err";
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      runs.push_back(start_program("share" + std::to_string(f), null.fd, null.fd, err));
      ::close(err);
    }
    for (int f = 0; f < kFolders; ++f) {
      const int status = wait_for(runs[static_cast<std::size_t>(f)]);
      const std::string err = read_file("share" + std::to_string(f) + ".err");
      if (status != 0 || !err.empty()) {
        failures.push_back("round " + std::to_string(round) + ", folder " + std::to_string(f) + ": status " +
                           std::to_string(status) + " " + err);
      }
    }
  }
  std::string shown;
  for (std::size_t i = 0; i < failures.size() && i < 5; ++i) shown += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kFolders * kRounds << " runs failed:\n" << shown;
  EXPECT_EQ(read_file(map.string()), map_bytes);
  for (int f = 0; f < kFolders; ++f) {
    SCOPED_TRACE(f);
    Snapshot got = snapshot("share" + std::to_string(f));
    got.erase("tavlo.dbf");
    EXPECT_EQ(differences(got, clean), "");
  }
}

// A base map shared in one folder: held by a reader (a shared lock) while the
// run reads it, or a hard link of overlay.dbf, the output copied from it. The
// run ends as a clean run does and the map keeps its bytes under its name.
TEST(FolderFiles, TheBaseMapIsReadNeverClaimed) {
  struct Sharing {
    const char* name;
    std::function<void()> set_up;
    bool hold_shared;  // a reader holds a shared lock on the map during the run
  };
  const Sharing cases[] = {
      {"held by a reader", [] {}, true},
      {"a hard link of overlay.dbf", [] { fs::create_hard_link("work/tavlo.dbf", "work/overlay.dbf"); }, false},
      {"a hard link of overlay.dbf, held by a reader",
       [] { fs::create_hard_link("work/tavlo.dbf", "work/overlay.dbf"); }, true},
  };
  for (const Sharing& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Snapshot clean = clean_run("clean");
    demo_inputs("work");
    c.set_up();
    const int reader = ::open("work/tavlo.dbf", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    if (c.hold_shared) {
      ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    }
    const Finished got = run_program_in("work");
    ::close(reader);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(differences(snapshot("work"), clean), "");
    EXPECT_EQ(read_file("work/tavlo.dbf"), read_file((kExamples / "tavlo.dbf").string()));
  }
}

// ---- Two runs in one folder ----

// Where the first run waits for a key while the second starts.
struct Hold {
  const char* name;
  std::string keys_before;  // the keys the first run has had by then
  std::string prompt;       // the prompt it waits at
};

std::ostream& operator<<(std::ostream& os, const Hold& h) { return os << h.name; }

// Reads `fd` into `out` until `out` holds `text` (true), or the output ends
// or a minute passes without output (false). An empty `text`: to the end.
bool read_until(int fd, std::string& out, const std::string& text) {
  while (text.empty() || out.find(text) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text.empty();
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

class SecondRun : public testing::TestWithParam<Hold> {};

// The second run ends at once with its one line, changing nothing in the
// folder (it does not even ask for its key); the first, given its keys, ends
// as a lone run with the same keys does.
TEST_P(SecondRun, RefusesAndChangesNothingWhileTheFirstGoesOn) {
  const Hold& h = GetParam();
  const std::string keys = "xy";  // the explanation's and the closing screen's
  std::signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  demo_inputs("lone");
  fs::current_path("lone");
  const Finished lone = test::run_program(keys);
  fs::current_path(dir.path());
  ASSERT_EQ(lone.status, 0);

  demo_inputs("work");
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const int err = ::open("first.err", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t first = start_program("work", in[0], out[1], err);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err);
  ASSERT_EQ(::write(in[1], h.keys_before.data(), h.keys_before.size()), static_cast<ssize_t>(h.keys_before.size()));
  std::string transcript;
  if (!read_until(out[0], transcript, h.prompt)) {
    ::kill(first, SIGKILL);
    wait_for(first);
    FAIL() << "the first run did not reach \"" << h.prompt << "\":\n" << transcript << read_file("first.err");
  }

  const Snapshot before = snapshot("work");
  const Finished second = run_program_in("work");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "wos2dbf: " + fs::canonical("work").string() + ": another run is working in this folder\n");
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(differences(snapshot("work"), before), "");

  const std::string rest = keys.substr(h.keys_before.size());
  EXPECT_EQ(::write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::close(in[1]);
  EXPECT_TRUE(read_until(out[0], transcript, ""));
  ::close(out[0]);
  EXPECT_EQ(wait_for(first), 0);
  EXPECT_EQ(read_file("first.err"), "");
  EXPECT_EQ(transcript, lone.out);
  EXPECT_EQ(differences(snapshot("work"), snapshot("lone")), "");
}

INSTANTIATE_TEST_SUITE_P(FolderFiles, SecondRun,
                         testing::Values(Hold{"WhileTheFirstShowsItsExplanation", "", "Any key >"},
                                         Hold{"WhileTheFirstShowsItsClosingScreen", "x", " Press any key ... > "}),
                         [](const testing::TestParamInfo<Hold>& held) { return std::string(held.param.name); });

// ---- Killed after any change to a file, then run again ----

// The program is killed right after its N-th change to a file (see
// tests/shim), for N = 1, 2, ... until a run gets through; after each kill a
// second run in the same folder must give a clean run's folder. The runs go
// in batches, several at a time.
TEST(FolderFiles, KilledAfterAnyChangeTheNextRunIsClean) {
  TempDir dir;
  const Snapshot clean = clean_run("clean");
  const DevNull null;
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS"); given != nullptr && *given != '\0') {
    asan += ":" + std::string(given);
  }
  constexpr long long kBatch = 4;
  constexpr long long kAtMost = 20000;  // far beyond the demo's changes
  long long killed = 0;
  long long completed_at = 0;
  std::vector<std::string> failures;
  for (long long first = 1; completed_at == 0 && first < kAtMost; first += kBatch) {
    std::vector<std::pair<long long, pid_t>> runs;
    for (long long n = first; n < first + kBatch; ++n) {
      const fs::path folder = "kill" + std::to_string(n);
      demo_inputs(folder);
      runs.emplace_back(n, start_program(folder, null.fd, null.fd, null.fd,
                                         {"LD_PRELOAD=" WOS2DBF_KILL_SHIM,
                                          "W2D_KILL_AFTER_CHANGES=" + std::to_string(n), asan}));
    }
    // Killed runs are run again, each with its standard error kept.
    std::vector<std::pair<long long, pid_t>> again;
    for (const auto& [n, pid] : runs) {
      const int status = wait_for(pid);
      const std::string folder = "kill" + std::to_string(n);
      if (status == -SIGKILL) {
        ++killed;
        const int err = ::open((folder + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        again.emplace_back(n, start_program(folder, null.fd, null.fd, err));
        ::close(err);
      } else if (status == 0) {
        if (completed_at == 0 || n < completed_at) completed_at = n;
        const std::string diff = differences(snapshot(folder), clean);
        if (!diff.empty()) failures.push_back("a run not killed at " + std::to_string(n) + ":" + diff);
      } else {
        failures.push_back("the run to be killed at " + std::to_string(n) + " ended with " + std::to_string(status));
      }
    }
    for (const auto& [n, pid] : again) {
      const int status = wait_for(pid);
      const std::string folder = "kill" + std::to_string(n);
      const std::string err = read_file(folder + ".err");
      const std::string diff = differences(snapshot(folder), clean);
      if (status != 0 || !err.empty() || !diff.empty()) {
        failures.push_back("killed after change " + std::to_string(n) + ", then status " + std::to_string(status) +
                           " " + err + diff);
      }
    }
    for (const auto& run : runs) fs::remove_all("kill" + std::to_string(run.first));
  }
  RecordProperty("kill_points", std::to_string(killed));
  EXPECT_GT(completed_at, 0) << "no run got through";
  // Every change before the first run that got through was a kill point.
  EXPECT_EQ(killed, completed_at - 1);
  // The demo run makes some hundreds of changes; fewer means the kills missed.
  EXPECT_GT(killed, 100);
  std::string shown;
  for (std::size_t i = 0; i < failures.size() && i < 10; ++i) shown += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first:\n" << shown;
}

}  // namespace
}  // namespace w2d
