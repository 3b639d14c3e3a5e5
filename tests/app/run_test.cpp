// The built program run as a user runs it: in a folder, without a terminal,
// standard input at its end. Exit status and error report.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/table.h"
#include "support/test_support.h"

namespace w2d {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// Runs the program in the current folder with `keys` as its standard input
// (none: at its end from the start); returns its exit status.
int run_program(const std::string& keys = "") {
  if (!keys.empty()) test::write_file("keys.in", keys);
  const std::string cmd = std::string("'") + WOS2DBF_BINARY + "' <" +
                          (keys.empty() ? "/dev/null" : "keys.in") +
                          " >stdout.out 2>stderr.out";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* const kExplanation = test::kExplanationTranscript;

TEST(Program, UnreadableInputEndsWithTheErrorReport) {
  TempDir dir;
  fs::create_symlink("/proc/self/mem", "data.txt");
  EXPECT_EQ(run_program(), 1);
  EXPECT_EQ(read_file("stderr.out"), "wos2dbf: cannot read data.txt: Input/output error\n");
  EXPECT_EQ(read_file("stdout.out"), kExplanation);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"data.txt", "stderr.out", "stdout.out"}));
}

const char kDialogue[] =
    "           There is no file data.txt\n"
    "           Retry? (Y/N) \n";

// What standard output holds after a run to the end: what came before, then
// the closing screen, whose diversity line is the one in "Rao.txt".
void expect_complete_run(const std::string& before) {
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
  EXPECT_EQ(read_file("stdout.out"), before + closing);
  EXPECT_EQ(read_file("stderr.out"), "");
}

// A base map of three journals, two of which the demo export names.
void write_base_map() {
  Table map = create_table("tavlo.dbf", {{"id", 'N', 6, 0},
                                         {"title", 'C', 120, 0},
                                         {"citedj", 'C', 30, 0},
                                         {"x", 'N', 10, 4},
                                         {"y", 'N', 10, 4},
                                         {"weight", 'N', 8, 4},
                                         {"npubl", 'N', 6, 0},
                                         {"cluster", 'N', 5, 0},
                                         {"blondel", 'N', 5, 0},
                                         {"red", 'N', 3, 0},
                                         {"green", 'N', 3, 0},
                                         {"blue", 'N', 3, 0}});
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
  EXPECT_EQ(run_program(), 0);
  expect_complete_run(kExplanation);
  const std::string core = read_file("core.dbf");

  // Without "data.txt" the retry question meets the end of input, which
  // answers "N": nothing is imported, and the journal map is made anew from
  // the core table of the first run.
  fs::remove("data.txt");
  fs::remove("overlay.dbf");
  fs::remove("Rao.txt");
  EXPECT_EQ(run_program(), 0);
  expect_complete_run(std::string(kExplanation) + kDialogue);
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
  ASSERT_EQ(run_program(), 0);
  fs::remove("data.txt");
  const std::string keys = std::string("\xc3\xa9") +  // é at "Any key >"
                           "\x1b[A" +                  // a cursor key: retry
                           "\xe2\x82\xac" +            // €: retry
                           "\xf0\x9d\x84\x9e" +        // a four-byte character: retry
                           "n" +                        // give up
                           "\x1b[15~";                 // F5 at the closing prompt
  EXPECT_EQ(run_program(keys), 0);
  std::string before = kExplanation;
  for (int i = 0; i < 4; ++i) before += kDialogue;
  expect_complete_run(before);
}

TEST(Program, NoInputAndNoEarlierImportEndsWithTheErrorReport) {
  TempDir dir;
  write_base_map();
  EXPECT_EQ(run_program(), 1);
  EXPECT_EQ(read_file("stdout.out"), std::string(kExplanation) + kDialogue);
  const std::string err = read_file("stderr.out");
  EXPECT_EQ(err.rfind("wos2dbf: ", 0), 0u) << err;
  EXPECT_NE(err.find("core.dbf"), std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_FALSE(fs::exists("Rao.txt"));
}

TEST(Program, DemoFolderRunsToTheClosingScreen) {
  const fs::path examples = fs::path(WOS2DBF_SOURCE_DIR) / "examples";
  if (!fs::exists(examples / "tavlo.dbf")) GTEST_SKIP() << "no base map in examples/ yet";
  TempDir dir;
  fs::copy_file(examples / "data.txt", "data.txt");
  fs::copy_file(examples / "tavlo.dbf", "tavlo.dbf");
  EXPECT_EQ(run_program(), 0);
  expect_complete_run(kExplanation);
}

}  // namespace
}  // namespace w2d
