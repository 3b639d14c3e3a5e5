// Bad inputs and failing files: each case fills a working folder, runs the
// built program there (standard input at its end, so every key prompt goes on
// and the retry question is answered "N") and states the outcome: a complete
// run, or the one-line error report naming the file and the problem, exit 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/table.h"
#include "support/base_map.h"
#include "support/dbf_bytes.h"
#include "support/programs.h"
#include "support/test_support.h"

namespace w2d {
namespace {

namespace fs = std::filesystem;
using test::Finished;
using test::read_file;
using test::run_program_in;
using test::TempDir;
using test::write_file;

const fs::path kExamples = fs::path(WOS2DBF_SOURCE_DIR) / "examples";

// An output file's bytes, the date bytes of a table masked.
std::string masked(const fs::path& p) {
  return p.extension() == ".dbf" ? test::masked(p.string()) : read_file(p.string());
}

std::uint32_t rows_of(const std::string& path) {
  Table t(path);
  const std::uint32_t n = t.count();
  t.close();
  return n;
}

std::string demo_export() { return read_file((kExamples / "data.txt").string()); }
std::string demo_map() { return read_file((kExamples / "tavlo.dbf").string()); }

// The demo export and base map, the folder of a complete run.
void demo_folder() {
  write_file("data.txt", demo_export());
  write_file("tavlo.dbf", demo_map());
}

// `bytes` with the little-endian number `value` in `width` bytes at `offset`.
std::string patched(std::string bytes, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// A base map with the kit's field layout, changed by `edit`, and one journal.
void make_map(const std::function<void(std::vector<FieldSpec>&)>& edit) {
  std::vector<FieldSpec> fields = test::base_map_layout();
  edit(fields);
  Table t = create_table("tavlo.dbf", fields);
  t.append_blank();
  t.set_text(t.field("title"), "JOURNAL OF SYNTHETIC BIBLIOMETRICS");
  t.close();
}

// A core.dbf as an earlier run (or another program) may have left it.
void make_core(const std::vector<FieldSpec>& fields) {
  Table t = create_table("core.dbf", fields);
  t.append_blank();
  t.append_blank();
  t.close();
}

struct Case {
  std::string name;
  std::function<void()> prepare;  // fills the current folder
  std::string error;              // the report after "wos2dbf: "; "" for a complete run
  std::uint32_t records = 0;      // core.dbf rows after a complete run
  std::string hold;               // a file another process holds locked during the run
  std::uint64_t file_limit = 0;   // bytes a file may grow to during the run; 0: no limit

  Case(std::string name_, std::function<void()> prepare_, std::string error_ = "",
       std::uint32_t records_ = 0, std::string hold_ = "", std::uint64_t file_limit_ = 0)
      : name(std::move(name_)),
        prepare(std::move(prepare_)),
        error(std::move(error_)),
        records(records_),
        hold(std::move(hold_)),
        file_limit(file_limit_) {}
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class BadInput : public testing::TestWithParam<Case> {};

TEST_P(BadInput, Outcome) {
  const Case& c = GetParam();
  TempDir dir;
  fs::create_directory("work");
  fs::current_path("work");
  c.prepare();
  int held = -1;
  if (!c.hold.empty()) {
    held = ::open(c.hold.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  }
  fs::current_path(dir.path());
  const Finished got = run_program_in("work", c.file_limit);
  if (held >= 0) ::close(held);

  if (c.error.empty()) {
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(rows_of("work/core.dbf"), c.records);
    EXPECT_TRUE(fs::exists("work/Rao.txt"));
  } else {
    EXPECT_EQ(got.err, "wos2dbf: " + c.error + "\n");
    EXPECT_EQ(got.status, 1);
  }
}

std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// ---- The export "data.txt" ----

std::vector<Case> export_cases() {
  std::vector<Case> cases;
  cases.push_back({"EmptyFile", [] {
                     write_file("data.txt", "");
                     write_file("tavlo.dbf", demo_map());
                   }});
  cases.push_back({"BytesThatAreNoText", [] {
                     std::string bytes;
                     for (int round = 0; round < 64; ++round) {
                       for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>((b * 37 + round) & 0xff));
                     }
                     write_file("data.txt", bytes);
                     write_file("tavlo.dbf", demo_map());
                   }});
  // NUL bytes are ordinary bytes of their lines; a line of NULs is no tag.
  cases.push_back({"NulBytes",
                   [] {
                     std::string text = demo_export();
                     for (std::size_t p = text.find("\nTI "); p != std::string::npos; p = text.find("\nTI ", p + 1)) {
                       text.insert(p + 4, std::string("\0\0x\0", 4));
                     }
                     text.insert(text.find("\nPT ", 10) + 1, std::string(300, '\0') + "\n");
                     write_file("data.txt", text);
                     write_file("tavlo.dbf", demo_map());
                   },
                   "", 5});
  // The signature FF FE goes; the other bytes are taken as they are, so no
  // line begins with a tag and no record is found.
  cases.push_back({"Utf16Export", [] {
                     std::string text = "\xff\xfe";
                     for (char c : demo_export()) {
                       text.push_back(c);
                       text.push_back('\0');
                     }
                     write_file("data.txt", text);
                     write_file("tavlo.dbf", demo_map());
                   }});
  cases.push_back({"LineOfEightMegabytes",
                   [] {
                     write_file("data.txt", "PT J\nAU Long, A\nTI A long abstract\nSO JOURNAL OF SYNTHETIC BIBLIOMETRICS\nAB " +
                                                std::string(8 << 20, 'y') + "\nER\nEF\n");
                     write_file("tavlo.dbf", demo_map());
                   },
                   "", 1});
  cases.push_back({"CutInsideARecord",
                   [] {
                     // In the middle of a line of the third record.
                     const std::string text = demo_export();
                     std::size_t third = text.find("\nPT ");
                     third = text.find("\nPT ", text.find("\nPT ", third + 1) + 1);
                     const std::size_t cut = text.find("\nTI ", third) + 20;
                     write_file("data.txt", text.substr(0, cut));
                     write_file("tavlo.dbf", demo_map());
                   },
                   "", 3});
  cases.push_back({"TagsWithoutValues",
                   [] {
                     write_file("data.txt",
                                "PT\nAU\nAF\nTI\nSO\nDE\nID\nAB\nC1\nRP\nEM\nCR\nNR\nTC\nPY\nBP\nWC\nSC\nUT\nER\n"
                                "PT J\nAU \nC1 \nCR \nWC \nDE \nER\n");
                     write_file("tavlo.dbf", demo_map());
                   },
                   "", 2});
  // No input: the retry question is answered "N", and no earlier core.dbf.
  cases.push_back({"InputIsAFolder",
                   [] {
                     fs::create_directory("data.txt");
                     write_file("tavlo.dbf", demo_map());
                   },
                   "cannot open core.dbf: No such file or directory"});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Export, BadInput, testing::ValuesIn(export_cases()), case_name);

// ---- The base map "tavlo.dbf" ----

std::vector<Case> base_map_cases() {
  // The demo map: 12 rows of 348 bytes after a header of 417 bytes.
  auto map_of = [](std::function<std::string(std::string)> change) {
    return [change] {
      write_file("data.txt", demo_export());
      write_file("tavlo.dbf", change(demo_map()));
    };
  };
  std::vector<Case> cases;
  cases.push_back({"Missing", [] { write_file("data.txt", demo_export()); },
                   "cannot open tavlo.dbf: No such file or directory"});
  cases.push_back({"RecordCountPastTheEnd", map_of([](std::string m) { return patched(m, 4, 13, 4); }),
                   "tavlo.dbf: not a dBASE table (record count 13 runs past the end of the file)"});
  cases.push_back({"RecordCountOfFourBillion",
                   map_of([](std::string m) { return patched(m, 4, 0xffffffffu, 4); }),
                   "tavlo.dbf: not a dBASE table (record count 4294967295 runs past the end of the file)"});
  cases.push_back({"HeaderLongerThanTheFile", map_of([](std::string m) { return patched(m, 8, 0xffff, 2); }),
                   "tavlo.dbf: not a dBASE table (header longer than the file)"});
  cases.push_back({"HeaderShorterThanItsFields", map_of([](std::string m) { return patched(m, 8, 200, 2); }),
                   "tavlo.dbf: not a dBASE table (field descriptors run past the header)"});
  cases.push_back({"HeaderTooShortForAField", map_of([](std::string m) { return patched(m, 8, 40, 2); }),
                   "tavlo.dbf: not a dBASE table (header too short for a field)"});
  // Records said to begin later than the fields end: the 12 rows no longer fit.
  cases.push_back({"HeaderLongerThanItsFields", map_of([](std::string m) { return patched(m, 8, 449, 2); }),
                   "tavlo.dbf: not a dBASE table (record count 12 runs past the end of the file)"});
  cases.push_back({"RecordLengthNotOfItsFields", map_of([](std::string m) { return patched(m, 10, 349, 2); }),
                   "tavlo.dbf: not a dBASE table (record length 349 does not match its fields)"});
  cases.push_back({"CutInsideTheFieldDescriptors", map_of([](std::string m) { return m.substr(0, 200); }),
                   "tavlo.dbf: not a dBASE table (header longer than the file)"});
  cases.push_back({"CutInsideTheFirst32Bytes", map_of([](std::string m) { return m.substr(0, 20); }),
                   "tavlo.dbf: not a dBASE table (shorter than a header)"});
  cases.push_back({"CutInsideTheRows", map_of([](std::string m) { return m.substr(0, 417 + 5 * 348 + 100); }),
                   "tavlo.dbf: not a dBASE table (record count 12 runs past the end of the file)"});
  cases.push_back({"EmptyFile", map_of([](std::string) { return std::string(); }),
                   "tavlo.dbf: not a dBASE table (shorter than a header)"});
  cases.push_back({"CommaSeparatedText",
                   map_of([](std::string) {
                     return std::string("id,label,description,x,y,normalized weight,cluster\n") +
                            "1,NAT,NATURE,0.1,0.2,1,1\n";
                   }),
                   "tavlo.dbf: not a dBASE table (unknown version byte)"});
  cases.push_back({"AFolder",
                   [] {
                     write_file("data.txt", demo_export());
                     fs::create_directory("tavlo.dbf");
                   },
                   "cannot open tavlo.dbf: Is a directory"});
  cases.push_back({"WithoutFieldX",
                   [] {
                     write_file("data.txt", demo_export());
                     make_map([](std::vector<FieldSpec>& f) { f.erase(f.begin() + 3); });
                   },
                   "tavlo.dbf: no field X"});
  cases.push_back({"FieldXOfTypeC",
                   [] {
                     write_file("data.txt", demo_export());
                     make_map([](std::vector<FieldSpec>& f) { f[3].type = 'C'; });
                   },
                   "tavlo.dbf: field X has type C, expected one of NF"});
  cases.push_back({"FieldTitleOfTypeN",
                   [] {
                     write_file("data.txt", demo_export());
                     make_map([](std::vector<FieldSpec>& f) { f[1] = {"title", 'N', 10, 0}; });
                   },
                   "tavlo.dbf: field TITLE has type N, expected one of C"});
  cases.push_back({"MemoFileMissing",
                   [] {
                     write_file("data.txt", demo_export());
                     make_map([](std::vector<FieldSpec>& f) { f.push_back({"notes", 'M', 10, 0}); });
                     Table map("tavlo.dbf");
                     map.set_memo(map.field("notes"), "A note.");
                     map.close();
                     fs::remove("tavlo.dbt");
                   },
                   "cannot open tavlo.dbt: No such file or directory"});
  cases.push_back({"LinkToADevice",
                   [] {
                     write_file("data.txt", demo_export());
                     fs::create_symlink("/dev/zero", "tavlo.dbf");
                   },
                   "tavlo.dbf: not a dBASE table (not a regular file)"});
  cases.push_back({"HeldByAnotherProgram", demo_folder, "tavlo.dbf: in use by another program", 0, "tavlo.dbf"});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(BaseMap, BadInput, testing::ValuesIn(base_map_cases()), case_name);

// ---- A core.dbf left by an earlier run, read when there is no "data.txt" ----

std::vector<Case> old_core_cases() {
  const std::vector<FieldSpec> core = {{"nr", 'C', 8, 0}, {"so", 'C', 154, 0}};
  std::vector<Case> cases;
  cases.push_back({"Readable",
                   [core] {
                     write_file("tavlo.dbf", demo_map());
                     make_core(core);
                   },
                   "", 2});
  cases.push_back({"RecordCountPastTheEnd",
                   [core] {
                     write_file("tavlo.dbf", demo_map());
                     make_core(core);
                     write_file("core.dbf", patched(read_file("core.dbf"), 4, 1000, 4));
                   },
                   "core.dbf: not a dBASE table (record count 1000 runs past the end of the file)"});
  cases.push_back({"WithoutFieldSo",
                   [] {
                     write_file("tavlo.dbf", demo_map());
                     make_core({{"nr", 'C', 8, 0}, {"ti", 'C', 254, 0}});
                   },
                   "core.dbf: no field SO"});
  cases.push_back({"FieldSoOfTypeN",
                   [] {
                     write_file("tavlo.dbf", demo_map());
                     make_core({{"nr", 'C', 8, 0}, {"so", 'N', 10, 0}});
                   },
                   "core.dbf: field SO has type N, expected one of C"});
  cases.push_back({"NoTableAtAll",
                   [] {
                     write_file("tavlo.dbf", demo_map());
                     write_file("core.dbf", demo_export());
                   },
                   "core.dbf: not a dBASE table (unknown version byte)"});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(OldCore, BadInput, testing::ValuesIn(old_core_cases()), case_name);

// ---- Outputs that cannot be written ----

std::vector<Case> output_cases() {
  std::vector<Case> cases;
  // Every output is created anew, tables and other files alike.
  const auto folder_named = [&cases](const char* name, const std::string& operation) {
    std::string case_id = std::string("FolderNamed_") + name;
    case_id.replace(case_id.find('.'), 1, "_");
    cases.push_back({case_id,
                     [name] {
                       demo_folder();
                       fs::create_directory(name);
                     },
                     operation + " " + name + ": Is a directory"});
  };
  // Every file the run writes, taken by a folder of that name.
  const char* tables[] = {"data.dbf", "au.dbf",   "af.dbf", "em.dbf",   "cs.dbf",      "cr.dbf", "core.dbf",
                          "csau.dbf", "de.dbf",   "id.dbf", "wc.dbf",   "wc10.dbf",    "temp.dbf", "overlay.dbf"};
  for (const char* name : tables) folder_named(name, "cannot create");
  const char* files[] = {"data2.txt", "core.dbt",  "temp.txt", "abstract.txt", "wc10.vec", "batch.txt",
                         "tavlo.txt", "Rao.txt",   "so1.idx",  "so3.idx",      "au.idx",   "au8.idx",
                         "au9.idx",   "nr.idx",    "sc.idx"};
  for (const char* name : files) folder_named(name, "cannot create");
  // A table of an earlier run that another program holds open.
  cases.push_back({"CoreTableHeldByAnotherProgram",
                   [] {
                     demo_folder();
                     make_core({{"nr", 'C', 8, 0}});
                   },
                   "core.dbf: in use by another program", 0, "core.dbf"});
  // Writes that fail for want of room: the working copy, then the line table.
  auto bigger_export = [] {
    std::string text;
    for (int i = 0; i < 8; ++i) text += demo_export();
    write_file("data.txt", text);
    write_file("tavlo.dbf", demo_map());
  };
  cases.push_back({"FileSizeLimitWhileCopyingTheInput", bigger_export, "cannot write data2.txt: File too large", 0,
                   "", 32 << 10});
  cases.push_back({"FileSizeLimitWhileLoadingTheLines", bigger_export, "cannot write data.dbf: File too large", 0,
                   "", 64 << 10});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Output, BadInput, testing::ValuesIn(output_cases()), case_name);

// Records need no "ER" or "EF" line: without them every table and text file
// of the run is the same, byte for byte (dates masked).
TEST(BadInputs, RecordsWithoutEndTagsGiveTheSameOutputs) {
  TempDir dir;
  fs::create_directory("with");
  fs::create_directory("without");
  const std::string text = demo_export();
  std::string stripped;
  for (std::size_t p = 0; p < text.size();) {
    std::size_t end = text.find('\n', p);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(p, end - p);
    if (line.compare(0, 2, "ER") != 0 && line.compare(0, 2, "EF") != 0) stripped += line;
    p = end;
  }
  ASSERT_LT(stripped.size(), text.size());
  write_file("with/data.txt", text);
  write_file("without/data.txt", stripped);
  write_file("with/tavlo.dbf", demo_map());
  write_file("without/tavlo.dbf", demo_map());
  ASSERT_EQ(run_program_in("with").status, 0);
  ASSERT_EQ(run_program_in("without").status, 0);
  std::size_t compared = 0;
  for (const auto& e : fs::directory_iterator("with")) {
    const std::string name = e.path().filename().string();
    if (name == "data.txt" || name == "data2.txt" || name == "data.dbf") continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(masked(e.path()), masked(fs::path("without") / name));
    ++compared;
  }
  EXPECT_GT(compared, 20u);
}

// A disk that fills up during the run, at many points: a tmpfs of growing
// size mounted for the test (only where this process may mount; skipped
// elsewhere). Each run either ends with the report of the write that failed,
// or completes with every output the same as on a disk with room.
TEST(BadInputs, FullDiskAtAnyPointIsReported) {
  TempDir dir;
  fs::create_directory("room");
  fs::create_directory("full");
  std::string text;
  for (int i = 0; i < 8; ++i) text += demo_export();
  write_file("room/data.txt", text);
  write_file("room/tavlo.dbf", demo_map());
  ASSERT_EQ(run_program_in("room").status, 0);

  // Room for every file of the run, in whole pages, and some to spare.
  std::uintmax_t needed_kb = 64;
  for (const auto& e : fs::directory_iterator("room")) needed_kb += (e.file_size() + 4095) / 4096 * 4;

  const std::regex report("wos2dbf: cannot write [a-zA-Z0-9]+\\.[a-z]+: No space left on device\n");
  int reports = 0;
  int complete = 0;
  for (std::uintmax_t kb = 96; kb <= needed_kb + 24; kb += 24) {
    SCOPED_TRACE("tmpfs of " + std::to_string(kb) + " KB");
    const std::string options = "size=" + std::to_string(kb) + "k";
    if (::mount("wos2dbf-test", "full", "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    struct Unmount {
      ~Unmount() { ::umount2("full", MNT_DETACH); }
    } unmount;
    write_file("full/data.txt", text);
    write_file("full/tavlo.dbf", demo_map());
    const Finished got = run_program_in("full");
    if (got.status == 0) {
      ++complete;
      EXPECT_EQ(got.err, "");
      for (const auto& e : fs::directory_iterator("room")) {
        SCOPED_TRACE(e.path().filename().string());
        const fs::path same = fs::path("full") / e.path().filename();
        ASSERT_TRUE(fs::exists(same));
        EXPECT_EQ(masked(same), masked(e.path()));
      }
    } else {
      ++reports;
      EXPECT_EQ(got.status, 1);
      EXPECT_TRUE(std::regex_match(got.err, report)) << got.err;
    }
  }
  EXPECT_GT(reports, 20);
  EXPECT_GT(complete, 0);
}

}  // namespace
}  // namespace w2d
