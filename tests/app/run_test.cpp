// The built program run as a user runs it: in a folder, without a terminal,
// standard input at its end. Exit status and error report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/base_map.h"
#include "platform/table.h"
#include "support/programs.h"
#include "support/test_support.h"

namespace w2d {
namespace {

namespace fs = std::filesystem;
using test::Finished;
using test::read_file;
using test::run_program;
using test::TempDir;

const std::string kExplanation = test::explanation_transcript();

TEST(Program, UnreadableInputEndsWithTheErrorReport) {
  TempDir dir;
  fs::create_symlink("/proc/self/mem", "data.txt");
  const Finished run = run_program();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wos2dbf: cannot read data.txt: Input/output error\n");
  EXPECT_EQ(run.out, kExplanation);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"data.txt"});
}

const char kDialogue[] =
    "           There is no file data.txt\n"
    "           Retry? (Y/N) \n";

// A run to the end: status 0, no error report, and on standard output what
// came before, then the closing screen, whose diversity line is the one in
// "Rao.txt".
void expect_complete_run(const Finished& run, const std::string& before) {
  EXPECT_EQ(run.status, 0);
  const std::string rao = read_file("Rao.txt");
  ASSERT_GT(rao.size(), 2u);
  const std::string closing = std::string("\n") +
                              "   The output is contained in a file \"tavlo.txt\" which can be read \n" +
                              "   into VOSViewer. \n\n" + "   VOsViewer is freely available at " +
                              WOS2DBF_VIEWER_URL + " . \n\n" +
                              "   The basemap (for all journals) can be downloaded at \n" + "   " +
                              WOS2DBF_BASEMAP_URL + " .\n\n" + rao.substr(1) + "\n" +
                              " (This is also written to the file 'rao.txt'.) \n\n" +
                              " Press any key ... > \n";
  EXPECT_EQ(run.out, before + closing);
  EXPECT_EQ(run.err, "");
}

// A base map of three journals, two of which the demo export names.
void write_base_map() {
  Table map = create_table("tavlo.dbf", test::base_map_layout(120));
  const char* titles[] = {"JOURNAL OF SYNTHETIC BIBLIOMETRICS", "ANNALS OF IMAGINARY SCIENCE",
                          "UNCITED LETTERS"};
  for (int i = 0; i < 3; ++i) {
    map.append_blank();
    map.set_number(map.field("id"), i + 1);
    map.set_text(map.field("title"), titles[i]);
    map.set_text(map.field("citedj"), "J" + std::to_string(i + 1));
    map.set_number(map.field("x"), 0.5 * i);
    map.set_number(map.field("y"), -0.25 * i);
    map.set_number(map.field("cluster"), i + 1);
    map.set_number(map.field("blondel"), i + 1);
    for (const char* c : {"red", "green", "blue"}) map.set_number(map.field(c), 100 + i);
  }
  map.close();
}

TEST(Program, CompleteRunThenARunWithoutInput) {
  TempDir dir;
  fs::copy_file(fs::path(WOS2DBF_SOURCE_DIR) / "examples" / "data.txt", "data.txt");
  write_base_map();
  expect_complete_run(run_program(), kExplanation);
  const std::string core = read_file("core.dbf");

  // Without "data.txt" the retry question meets the end of input, which
  // answers "N": nothing is imported, and the journal map is made anew from
  // the core table of the first run.
  fs::remove("data.txt");
  fs::remove("overlay.dbf");
  fs::remove("Rao.txt");
  expect_complete_run(run_program(), std::string(kExplanation) + kDialogue);
  EXPECT_EQ(read_file("core.dbf"), core);
  EXPECT_TRUE(fs::exists("overlay.dbf"));
}

// Keys from standard input are whole keys as on a terminal: a character of
// two to four bytes or an escape sequence answers one prompt. Each answer
// that is not "n" asks the retry question once more.
TEST(Program, KeysOfSeveralBytesFromStandardInput) {
  TempDir dir;
  fs::copy_file(fs::path(WOS2DBF_SOURCE_DIR) / "examples" / "data.txt", "data.txt");
  write_base_map();
  ASSERT_EQ(run_program().status, 0);
  fs::remove("data.txt");
  const std::string keys = std::string("\xc3\xa9") +  // é at "Any key >"
                           "\x1b[A" +                  // a cursor key: retry
                           "\xe2\x82\xac" +            // €: retry
                           "\xf0\x9d\x84\x9e" +        // a four-byte character: retry
                           "n" +                        // give up
                           "\x1b[15~";                 // F5 at the closing prompt
  const Finished run = run_program(keys);
  std::string before = kExplanation;
  for (int i = 0; i < 4; ++i) before += kDialogue;
  expect_complete_run(run, before);
}

// Given up without an export and without an earlier run: the one line names
// the missing data.txt, and nothing is written.
TEST(Program, NoInputAndNoEarlierImportEndsWithTheErrorReport) {
  TempDir dir;
  write_base_map();
  const Finished run = run_program();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, std::string(kExplanation) + kDialogue);
  EXPECT_EQ(run.err, "wos2dbf: no data.txt here, and no core.dbf of an earlier run to map\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"tavlo.dbf"});
}

TEST(Program, DemoFolderRunsToTheClosingScreen) {
  const fs::path examples = fs::path(WOS2DBF_SOURCE_DIR) / "examples";
  if (!fs::exists(examples / "tavlo.dbf")) GTEST_SKIP() << "no base map in examples/ yet";
  TempDir dir;
  fs::copy_file(examples / "data.txt", "data.txt");
  fs::copy_file(examples / "tavlo.dbf", "tavlo.dbf");
  expect_complete_run(run_program(), kExplanation);
}

}  // namespace
}  // namespace w2d
