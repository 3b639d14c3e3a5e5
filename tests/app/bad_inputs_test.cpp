// Bad inputs and failing files: each case fills a working folder, runs the
// built program there (standard input at its end, so every key prompt goes on
// and the retry question is answered "N") and states the outcome: a complete
// run (for an export without records with the line that says so), or the
// one-line error report naming the file and the problem, exit 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/base_map.h"
#include "platform/table.h"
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

// What a complete run says when "data.txt" holds no record.
const std::string kNoRecordsReport =
    "wos2dbf: data.txt holds no records; export them from the Web of Science with \"Save to File\" as plain "
    "text (tagged)\n";

// The tables of the import, each empty after an export without records.
const char* const kImportTables[] = {"core.dbf", "au.dbf", "af.dbf", "em.dbf", "cs.dbf",
                                     "cr.dbf",   "csau.dbf", "de.dbf", "id.dbf", "wc.dbf"};

// The files of the journal map, none written when the base map is refused.
const std::vector<std::string> kMapOutputs = {"overlay.dbf", "tavlo.txt", "Rao.txt"};

// AddressSanitizer reserves terabytes of address space, so a limit on it
// (ulimit -v) stops such a build at its start.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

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

// Every entry of `folder` with what it holds: a file's bytes, a link's
// target, "(folder)" and "(other)" for the rest.
std::map<std::string, std::string> entries_of(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string& held = entries[e.path().filename().string()];
    if (e.is_symlink()) {
      held = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      held = "(folder)";
    } else if (e.is_regular_file()) {
      held = read_file(e.path().string());
    } else {
      held = "(other)";
    }
  }
  return entries;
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

// A base map of three journals with the kit's layout, `field` of type
// `type`, whose row 3 holds `stored` in `field` as the bytes of the field
// (blanks after it up to the width).
void make_map_storing(const std::string& field, const std::string& stored, char type = 'N') {
  std::vector<FieldSpec> fields = test::base_map_layout();
  for (FieldSpec& f : fields) {
    if (f.name == field) f.type = type;
  }
  Table t = create_table("tavlo.dbf", fields);
  const char* const titles[] = {"JOURNAL OF SYNTHETIC BIBLIOMETRICS", "ANNALS OF INVENTED METRICS",
                                "REVIEW OF MADE-UP CITATIONS"};
  for (int row = 0; row < 3; ++row) {
    t.append_blank();
    t.set_text(t.field("title"), titles[row]);
    const double numbers[] = {row + 1.0, 0.5 * row, -0.25 * row, 1, 0, 1, 2, 100, 120, 140};
    const char* const names[] = {"id", "x", "y", "weight", "npubl", "cluster", "blondel", "red", "green", "blue"};
    for (int i = 0; i < 10; ++i) t.set_number(t.field(names[i]), numbers[i]);
  }
  t.set_text(t.field(field), stored);
  t.close();
}

// A core.dbf as an earlier run (or another program) may have left it.
void make_core(const std::vector<FieldSpec>& fields, int rows = 2) {
  Table t = create_table("core.dbf", fields);
  for (int i = 0; i < rows; ++i) t.append_blank();
  t.close();
}

struct Case {
  std::string name;
  std::function<void()> prepare;  // fills the current folder
  std::string error;              // the report after "wos2dbf: "; "" for a complete run
  std::uint32_t records = 0;      // core.dbf rows after a complete run
  std::string hold;               // a file another process holds locked during the run
  std::uint64_t file_limit = 0;   // bytes a file may grow to during the run; 0: no limit

  // Set by the helpers below where a case needs them.
  bool no_records = false;          // a complete run that says the export holds no record
  bool folder_unchanged = false;    // every entry of the folder as it was before the run
  std::vector<std::string> absent;  // files that the run must not have made
  std::uint64_t memory_limit = 0;   // bytes of address space for the run; 0: no limit

  Case(std::string name_, std::function<void()> prepare_, std::string error_ = "",
       std::uint32_t records_ = 0, std::string hold_ = "", std::uint64_t file_limit_ = 0)
      : name(std::move(name_)),
        prepare(std::move(prepare_)),
        error(std::move(error_)),
        records(records_),
        hold(std::move(hold_)),
        file_limit(file_limit_) {}
};

// A complete run on an export without records: every table empty, the line.
Case without_records(std::string name, std::function<void()> prepare) {
  Case c(std::move(name), std::move(prepare));
  c.no_records = true;
  return c;
}

// An error that leaves the folder as it was.
Case changing_nothing(Case c) {
  c.folder_unchanged = true;
  return c;
}

// An error of the base map: no file of the journal map is written.
Case writing_no_map(Case c) {
  c.absent = kMapOutputs;
  return c;
}

// A run with its address space held to `bytes`.
Case within_memory(Case c, std::uint64_t bytes) {
  c.memory_limit = bytes;
  return c;
}

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class BadInput : public testing::TestWithParam<Case> {};

TEST_P(BadInput, Outcome) {
  const Case& c = GetParam();
  if (c.memory_limit != 0 && kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit on it allows";
  }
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
  std::map<std::string, std::string> before;
  if (c.folder_unchanged) before = entries_of("work");
  const Finished got = run_program_in("work", c.file_limit, c.memory_limit);
  if (held >= 0) ::close(held);

  if (c.error.empty()) {
    EXPECT_EQ(got.err, c.no_records ? kNoRecordsReport : "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(rows_of("work/core.dbf"), c.records);
    if (c.no_records) {
      for (const char* table : kImportTables) EXPECT_EQ(rows_of(std::string("work/") + table), 0u) << table;
    }
    EXPECT_TRUE(fs::exists("work/Rao.txt"));
  } else {
    EXPECT_EQ(got.err, "wos2dbf: " + c.error + "\n");
    EXPECT_EQ(got.status, 1);
  }
  for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists("work/" + name)) << name;
  if (c.folder_unchanged) {
    EXPECT_TRUE(entries_of("work") == before) << "the folder was changed";
  }
}

std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// ---- The export "data.txt" ----

std::vector<Case> export_cases() {
  std::vector<Case> cases;
  cases.push_back(without_records("EmptyFile", [] {
    write_file("data.txt", "");
    write_file("tavlo.dbf", demo_map());
  }));
  cases.push_back(without_records("BytesThatAreNoText", [] {
    std::string bytes;
    for (int round = 0; round < 64; ++round) {
      for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>((b * 37 + round) & 0xff));
    }
    write_file("data.txt", bytes);
    write_file("tavlo.dbf", demo_map());
  }));
  // A "Tab-delimited" export renamed: its head line names the tags, and each
  // record is one line of values.
  cases.push_back(without_records("TabDelimitedExport", [] {
    write_file("data.txt",
               "PT\tAU\tAF\tTI\tSO\tPY\tUT\r\n"
               "J\tQuill, A; Fernsby, T\tQuill, Alma; Fernsby, Tobit\tA made-up study\t"
               "JOURNAL OF SYNTHETIC BIBLIOMETRICS\t2021\tWOS:000000000000001\r\n"
               "J\tOrmond, B\tOrmond, Brisa\tAnother made-up study\tANNALS OF INVENTED METRICS\t2022\t"
               "WOS:000000000000002\r\n");
    write_file("tavlo.dbf", demo_map());
  }));
  // Line ends of CR alone: no line feed, so the whole export is one line
  // broken into continuation lines, and no line begins with "PT ".
  cases.push_back(without_records("CarriageReturnLineEnds", [] {
    std::string text = demo_export();
    for (char& c : text) {
      if (c == '\n') c = '\r';
    }
    write_file("data.txt", text);
    write_file("tavlo.dbf", demo_map());
  }));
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
  cases.push_back(without_records("Utf16Export", [] {
    std::string text = "\xff\xfe";
    for (char c : demo_export()) {
      text.push_back(c);
      text.push_back('\0');
    }
    write_file("data.txt", text);
    write_file("tavlo.dbf", demo_map());
  }));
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
  // A folder named "data.txt" is there but cannot be read: no retry
  // question, and neither the import nor the journal map runs.
  cases.push_back(changing_nothing({"InputIsAFolder",
                                    [] {
                                      fs::create_directory("data.txt");
                                      write_file("tavlo.dbf", demo_map());
                                    },
                                    "cannot read data.txt: Is a directory"}));
  cases.push_back(changing_nothing({"InputIsAFolderBesideAnEarlierRun",
                                    [] {
                                      demo_folder();
                                      ASSERT_EQ(test::run_program().status, 0);
                                      fs::remove("data.txt");
                                      fs::create_directory("data.txt");
                                    },
                                    "cannot read data.txt: Is a directory"}));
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
  // Numbers that are none: refused before any file of the map is written.
  const auto number = [](const std::string& field, const std::string& stored) {
    return [field, stored] {
      write_file("data.txt", demo_export());
      make_map_storing(field, stored);
    };
  };
  const std::string no_number = "tavlo.dbf: row 3, field ";
  cases.push_back(writing_no_map({"XOf1e999", number("x", test::right("1e999", 8)),
                                  no_number + "X: \"1e999\" is not a number"}));
  cases.push_back(writing_no_map({"YNan", number("y", "nan"), no_number + "Y: \"nan\" is not a number"}));
  cases.push_back(writing_no_map({"IdMinusInf", number("id", "-inf"), no_number + "ID: \"-inf\" is not a number"}));
  cases.push_back(writing_no_map({"BlondelText", number("blondel", "12abc"),
                                  no_number + "BLONDEL: \"12abc\" is not a number"}));
  cases.push_back(writing_no_map({"BlueAsterisks", number("blue", "***"),
                                  no_number + "BLUE: \"***\" is not a number"}));
  // Control bytes reach the message escaped, never the terminal.
  cases.push_back(writing_no_map({"XWithAnEscapeSequence", number("x", "1\x1b[2J"),
                                  no_number + "X: \"1\\x1b[2J\" is not a number"}));
  // A text without its end mark runs to the end of the memo file: a damaged
  // memo file of a gigabyte does not fit in 256 MB.
  cases.push_back(within_memory({"MemoWithoutEndInAHugeFile",
                                 [] {
                                   write_file("data.txt", demo_export());
                                   make_map([](std::vector<FieldSpec>& f) { f.push_back({"notes", 'M', 10, 0}); });
                                   Table map("tavlo.dbf");
                                   map.set_memo(map.field("notes"), "A note.");
                                   map.close();
                                   write_file("tavlo.dbt", std::string("\x02\0\0\0", 4));
                                   fs::resize_file("tavlo.dbt", std::uintmax_t{1} << 30);
                                 },
                                 "cannot read tavlo.dbt: out of memory"},
                                256u << 20));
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
  // An empty core.dbf, as an export without records leaves it: the run that
  // gave up at the retry question imported nothing and says nothing of it.
  cases.push_back({"Empty",
                   [core] {
                     write_file("tavlo.dbf", demo_map());
                     make_core(core, 0);
                   }});
  // A damaged core.dbf claiming eight million rows (a sparse file): their
  // keys take 800 MB, more than the 256 MB the run may have.
  cases.push_back(within_memory({"MoreRowsThanFitInMemory",
                                 [core] {
                                   write_file("tavlo.dbf", demo_map());
                                   make_core(core);
                                   constexpr std::uint32_t kRows = 8000000;
                                   write_file("core.dbf", patched(read_file("core.dbf"), 4, kRows, 4));
                                   fs::resize_file("core.dbf", 97 + std::uintmax_t{kRows} * 163 + 1);
                                 },
                                 "cannot index core.dbf: out of memory"},
                                256u << 20));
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

// The forms a number of a base map may take, as dBASE programs write them:
// each is read as the number it shows (the x of row 3 in "tavlo.txt").
TEST(BadInputs, BaseMapNumbersInEveryFormAreRead) {
  struct Form {
    const char* name;
    std::string stored;  // the bytes of field X (N 8.4 or F 8.4), blanks after
    char type;
    std::string x;       // as "tavlo.txt" writes it
  };
  const Form forms[] = {
      {"right-aligned", test::right("1.5", 8), 'N', "1.5000"},
      {"left-aligned", "1.5", 'N', "1.5000"},
      {"negative", "-0.25", 'N', "-0.2500"},
      {"plus sign", "+2", 'N', "2.0000"},
      {"no leading digit", ".5", 'N', "0.5000"},
      {"point without decimals", "3.", 'N', "3.0000"},
      {"exponent", "1.5E+00", 'F', "1.5000"},
      {"small exponent", "2e-1", 'F', "0.2000"},
      {"blank", "", 'N', "0.0000"},
      {"NUL bytes", std::string(8, '\0'), 'N', "0.0000"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    TempDir dir;
    write_file("data.txt", demo_export());
    make_map_storing("x", form.stored, form.type);
    const Finished got = test::run_program();
    EXPECT_EQ(got.err, "");
    ASSERT_EQ(got.status, 0);
    const std::string map = read_file("tavlo.txt");
    const std::string last = map.substr(map.rfind('\n') + 1);
    EXPECT_EQ(last, "3,,REVIEW OF MADE-UP CITATIONS," + form.x + ",-0.5000,0.01,1000");
  }
}

// "data.txt" as a pipe that another program fills (zcat export.gz >
// data.txt &) is read once and whole: every output is the same as from the
// file, byte for byte (dates masked).
TEST(BadInputs, InputFromAPipeGivesTheOutputsOfTheFile) {
  TempDir dir;
  fs::create_directory("file");
  fs::create_directory("pipe");
  std::string text;
  for (int i = 0; i < 8; ++i) text += demo_export();
  write_file("file/data.txt", text);
  write_file("file/tavlo.dbf", demo_map());
  write_file("pipe/tavlo.dbf", demo_map());
  ASSERT_EQ(run_program_in("file").status, 0);

  ASSERT_EQ(::mkfifo("pipe/data.txt", 0644), 0);
  std::atomic<bool> ended{false};    // the program has ended
  std::atomic<bool> written{false};  // the writer is done
  std::thread writer([&] {
    // A reader that is gone makes a write fail (EPIPE) instead of ending the test.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // Opening waits for the program's open; then the input in pieces, as a
    // decompressing writer sends them, and its end with the close.
    const int fd = ::open("pipe/data.txt", O_WRONLY | O_CLOEXEC);
    for (std::size_t at = 0; fd >= 0 && at < text.size(); at += 1000) {
      const std::string piece = text.substr(at, 1000);
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    }
    if (fd >= 0) ::close(fd);
    // A program that opens the pipe once more waits there for a writer:
    // it gets the end of the input instead of waiting for ever.
    while (!ended) {
      const int again = ::open("pipe/data.txt", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (again >= 0) ::close(again);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    written = true;
  });
  const Finished got = run_program_in("pipe");
  ended = true;
  // Should the program have ended without opening the pipe, a reader lets
  // the writer's open go on and takes what it writes.
  const int drain = ::open("pipe/data.txt", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  char sink[4096];
  while (!written) {
    if (drain < 0 || ::read(drain, sink, sizeof sink) <= 0) std::this_thread::yield();
  }
  writer.join();
  if (drain >= 0) ::close(drain);

  EXPECT_EQ(got.err, "");
  ASSERT_EQ(got.status, 0);
  std::size_t compared = 0;
  for (const auto& e : fs::directory_iterator("file")) {
    const std::string name = e.path().filename().string();
    if (name == "data.txt") continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(fs::path("pipe") / name));
    EXPECT_EQ(masked(fs::path("pipe") / name), masked(e.path()));
    ++compared;
  }
  EXPECT_GT(compared, 25u);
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
