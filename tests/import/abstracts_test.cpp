// Tests of the abstracts file: the lines printed into "temp.txt" and the copy
// "abstract.txt", which is "temp.txt" without its first two bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "import/output_tables.h"
#include "import/stages.h"
#include "support/test_support.h"

namespace w2d::test::outputs {
namespace {

class AbstractsFile : public ::testing::Test {
 protected:
  TempDir dir_;
};

struct AbstractCase {
  const char* name;
  std::vector<Row> core;
  std::string temp;  // expected "temp.txt"
};

void PrintTo(const AbstractCase& c, std::ostream* os) { *os << c.name; }

const AbstractCase kCases[] = {
    {"no core rows", {}, ""},
    {"no abstracts", {{}, {{"ab", ""}}}, ""},
    {"one abstract", {{{"nr", "n3"}, {"ab", "We study citations."}}}, "\r\nn3      | We study citations."},
    {"the second of three is empty",
     {{{"ab", "First."}}, {}, {{"ab", "Third."}}},
     "\r\nn1      | First.\r\nn3      | Third."},
    {"a key of eight characters", {{{"nr", "n1234567"}, {"ab", "X"}}}, "\r\nn1234567| X"},
    {"trailing blanks go, inner blanks and split signs stay", {{{"ab", "A  b|||c   "}}}, "\r\nn1      | A  b|||c"},
    {"an abstract beginning with a blank or a control byte gets no line",
     {{{"ab", " Blank first."}}, {{"ab", "\tTab first."}}, {{"ab", "\xC3\xA9t\xC3\xA9"}}},
     "\r\nn3      | \xC3\xA9t\xC3\xA9"},
    {"the stored text ends at its first 1Ah byte",
     {{{"ab", std::string("Kept\x1A"
                          "dropped")}}},
     "\r\nn1      | Kept"},
};

class AbstractLines : public AbstractsFile, public ::testing::WithParamInterface<AbstractCase> {};

TEST_P(AbstractLines, PrintsOneLinePerAbstract) {
  make_core(GetParam().core);
  abstracts_file();
  const std::string temp = read_file("temp.txt");
  EXPECT_EQ(temp, GetParam().temp);
  EXPECT_EQ(read_file("abstract.txt"), temp.substr(temp.empty() ? 0 : 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, AbstractLines, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

// Scratch files around the copy's block size, and one whose first block ends
// in blanks: the copy is always the scratch file less its first two bytes.
TEST_F(AbstractsFile, CopyLeavesOutOnlyTheFirstTwoBytes) {
  const std::string line_head = "n1      | ";  // 10 bytes after the 2-byte line break
  std::vector<std::string> abstracts;
  for (std::size_t size : {511u, 512u, 513u, 1024u, 1537u}) {
    abstracts.push_back(std::string(size - 12, 'a'));
  }
  std::string blanks_at_boundary(700, 'b');
  blanks_at_boundary.replace(480, 40, std::string(40, ' '));  // bytes 493 to 532 of the scratch file
  abstracts.push_back(blanks_at_boundary);

  for (const std::string& abstract : abstracts) {
    SCOPED_TRACE(abstract.size());
    make_core({{{"ab", abstract}}});
    abstracts_file();
    const std::string expected = line_head + abstract;
    EXPECT_EQ(read_file("temp.txt"), "\r\n" + expected);
    EXPECT_EQ(read_file("abstract.txt"), expected);
  }
}

TEST_F(AbstractsFile, SecondRunReplacesBothFiles) {
  make_core({{{"ab", std::string(2000, 'x')}}});
  abstracts_file();
  make_core({{{"ab", "Short."}}});
  abstracts_file();
  EXPECT_EQ(read_file("temp.txt"), "\r\nn1      | Short.");
  EXPECT_EQ(read_file("abstract.txt"), "n1      | Short.");
}

// A scratch file that cannot be created is reported and leaves the abstracts
// file of an earlier run as it was; an abstracts file that cannot be created
// is reported too.
TEST_F(AbstractsFile, FilesThatCannotBeCreatedAreReported) {
  make_core({{{"ab", "Text."}}});
  write_file("abstract.txt", "earlier run");
  std::filesystem::create_directory("temp.txt");
  EXPECT_EQ(error_of(abstracts_file), "cannot create temp.txt: Is a directory");
  EXPECT_EQ(read_file("abstract.txt"), "earlier run");

  std::filesystem::remove("temp.txt");
  std::filesystem::remove("abstract.txt");
  std::filesystem::create_directory("abstract.txt");
  EXPECT_EQ(error_of(abstracts_file), "cannot create abstract.txt: Is a directory");
  EXPECT_EQ(read_file("temp.txt"), "\r\nn1      | Text.");
}

}  // namespace
}  // namespace w2d::test::outputs
