// The import driver's dialogue: explanation, key, input check and the retry
// question, and what it leaves in the folder when the user gives up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "import/explanation.h"
#include "import/stages.h"
#include "platform/console.h"
#include "support/console_fixture.h"
#include "support/test_support.h"

namespace w2d {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::row_with;
using test::TempDir;
using test::write_file;


const char kOneRecord[] =
    "FN Clarivate Analytics Web of Science\nVR 1.0\n"
    "PT J\nAU Doe, J\nTI A title\nSO JOURNAL OF TESTS\nPY 2020\nUT WOS:1\nER\n\nEF\n";
// Its working copy: every line ends with CR LF (each 100-byte block holds a
// line feed, so no line is broken), the blanks that fill the last block go.
const char kOneRecordCopy[] =
    "FN Clarivate Analytics Web of Science\r\nVR 1.0\r\n"
    "PT J\r\nAU Doe, J\r\nTI A title\r\nSO JOURNAL OF TESTS\r\nPY 2020\r\nUT WOS:1\r\nER\r\n\r\nEF\r\n";
// Its record list: journal in lower case, year, no volume, no first page,
// the first author without comma in lower case, the key.
const char kOneRecordList[] = "\njournal of tests|2020|||doe j|n1|";

std::vector<std::string> folder_entries() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::current_path())) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// Each step is one key press; before it runs, the screen is as the user
// sees it while the program waits.
struct Step {
  int key;
  std::function<void()> before = nullptr;
};

class ImportDialogue : public test::ConsoleTest {
 protected:
  int next_key() override {
    if (steps_.empty()) return -1;
    Step s = steps_.front();
    steps_.pop_front();
    if (s.before) s.before();
    return s.key;
  }

  TempDir dir_;
  std::deque<Step> steps_;
};

TEST_F(ImportDialogue, ExplanationAndPromptStandOnRowsOneToFifteen) {
  write_file("data.txt", kOneRecord);
  std::vector<std::string> seen;
  steps_.push_back({'x', [&] {
                      for (int r = 0; r < Console::kRows; ++r) seen.push_back(console().row_text(r));
                      EXPECT_EQ(console().cursor_row(), 15);
                      EXPECT_EQ(console().cursor_col(), 9);
                    }});
  // Once the key is pressed, the import runs to its end on the one record.
  import_records();
  EXPECT_EQ(read_file("batch.txt"), kOneRecordList);
  ASSERT_EQ(seen.size(), 25u);
  // Row 0 stays blank: every line output writes its line break first.
  std::vector<std::string> want = {""};
  for (std::string_view text : kExplanation) want.emplace_back(text);
  want.emplace_back(kExplanationPrompt);
  ASSERT_EQ(want.size(), 16u);
  for (std::size_t r = 0; r < want.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(seen[r], row_with(0, want[r]));
  }
  for (std::size_t r = want.size(); r < seen.size(); ++r) EXPECT_EQ(seen[r], row_with(0, ""));
  EXPECT_FALSE(console().output());
  EXPECT_EQ(read_file("data2.txt"), kOneRecordCopy);
  for (int r = 0; r < Console::kRows; ++r) EXPECT_EQ(console().row_text(r), row_with(0, ""));
}

TEST_F(ImportDialogue, ExplanationTextsKeepTheirTrailingBlanks) {
  // The screen model cannot show a trailing blank; the plain-text rendering
  // of the line output carries each text exactly. The explanation's bytes are
  // written out here once, by hand; the other tests take them from the source.
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  console().set_transcript(f);
  steps_ = {{' '}, {'n'}};
  import_records();
  console().set_transcript(nullptr);
  std::string got(4096, '\0');
  std::rewind(f);
  got.resize(std::fread(&got[0], 1, got.size(), f));
  std::fclose(f);
  EXPECT_EQ(got,
            "\n"
            "The data are from the Web-of-Science in the format \"Save to File\".\n"
            "The program assumes a file with input and with the name \"data.txt\".\n"
            "\n"
            "Note that the default \"savedrecs.txt\" is too long a filename for this \n"
            "program to handle. Rename it into \"data.txt\", please.\n"
            "\n"
            "The output is the organization of this information in files which allow for \n"
            "relational database management (e.g., MS Access) or separate analysis as \n"
            "spreadsheets. These files are in the dBASE-format.\n"
            "\n"
            "The program uses a lot of diskspace which is given free thereafter.\n"
            "Without sufficient diskspace an error is generated and the routine stops.\n"
            "\n"
            "Any key >\n"
            "           There is no file data.txt\n"
            "           Retry? (Y/N) \n");
}

TEST_F(ImportDialogue, GivingUpLeavesTheFolderUntouched) {
  struct Case {
    const char* name;
    std::vector<int> answers;  // after the "Any key" key; -1 = end of input
    std::string field;         // what the field shows at the end
  };
  const Case cases[] = {
      {"n", {'n'}, "n"},
      {"N", {'N'}, "N"},
      {"y, then n", {'y', 'n'}, "n"},
      {"Enter on the blank, then N", {'\n', 'N'}, "N"},
      {"end of input", {-1}, "N"},
      {"y, then end of input", {'y'}, "N"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    steps_.clear();
    steps_.push_back({' '});
    for (int a : k.answers) {
      if (a >= 0) steps_.push_back({a});
    }
    console().set_output(true);
    import_records();
    EXPECT_TRUE(folder_entries().empty());
    EXPECT_TRUE(console().output());
    EXPECT_EQ(console().row_text(10), row_with(10, " There is no file data.txt"));
    EXPECT_EQ(console().row_text(11), row_with(10, " Retry? (Y/N)  " + k.field));
    EXPECT_EQ(console().row_text(1), row_with(0, ""));  // the explanation was cleared
  }
}

TEST_F(ImportDialogue, TheFieldShowsThePreviousAnswer) {
  std::vector<std::string> fields;
  auto look = [&] { fields.push_back(console().row_text(11).substr(10)); };
  steps_ = {{' '}, {'y', look}, {'\n', look}, {'n', look}};
  import_records();
  const std::string prompt = " Retry? (Y/N) ";
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], row_with(10, prompt + "  ").substr(10));  // the answer starts as a blank
  EXPECT_EQ(fields[1], row_with(10, prompt + " y").substr(10));
  EXPECT_EQ(fields[2], row_with(10, prompt + " y").substr(10));  // Enter kept "y"
  EXPECT_EQ(console().cursor_row(), 11);
  EXPECT_EQ(console().cursor_col(), 25);
}

TEST_F(ImportDialogue, AnswerIsTestedBeforeTheFile) {
  auto appear = [] { write_file("data.txt", kOneRecord); };
  steps_ = {{' '}, {'n', appear}};
  import_records();
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"data.txt"});
  EXPECT_TRUE(console().output());
}

TEST_F(ImportDialogue, InputAppearingDuringTheDialogueIsImported) {
  struct Case {
    const char* name;
    std::vector<int> answers;  // the file appears before the last one
  };
  const Case cases[] = {
      {"Y", {'Y'}},
      {"Enter on the blank", {'\n'}},
      {"y while missing, then Enter", {'y', '\n'}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const char* name : {"data.txt", "data2.txt", "batch.txt"}) fs::remove(name);
    console().set_output(true);
    steps_ = {{' '}};
    for (std::size_t i = 0; i < k.answers.size(); ++i) {
      Step s{k.answers[i]};
      if (i + 1 == k.answers.size()) s.before = [] { write_file("data.txt", kOneRecord); };
      steps_.push_back(s);
    }
    import_records();
    EXPECT_TRUE(steps_.empty());
    EXPECT_EQ(read_file("data2.txt"), kOneRecordCopy);
    EXPECT_EQ(read_file("batch.txt"), kOneRecordList);
    EXPECT_FALSE(console().output());
  }
}

TEST_F(ImportDialogue, UnreadableInputIsAnErrorBeforeAnyFileIsWritten) {
  // /proc/self/mem is a file that exists and opens but cannot be read at its
  // start: the read fails with an I/O error, also for root.
  fs::create_symlink("/proc/self/mem", "data.txt");
  steps_ = {{' '}};
  EXPECT_EQ(test::error_of(import_records), "cannot read data.txt: Input/output error");
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"data.txt"});
}

TEST_F(ImportDialogue, InputThatCannotBeOpenedIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens files without read permission";
  write_file("data.txt", kOneRecord);
  ::chmod("data.txt", 0);
  steps_ = {{' '}};
  EXPECT_EQ(test::error_of(import_records), "cannot open data.txt: Permission denied");
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"data.txt"});
}

}  // namespace
}  // namespace w2d
