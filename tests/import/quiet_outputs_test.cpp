// The output stages write their text files on their own: called with console
// output on, nothing of them shows on the screen, and an echo file that the
// console holds gets nothing of them.
#include <gtest/gtest.h>

#include <string>

#include "import/output_tables.h"
#include "import/stages.h"
#include "platform/console.h"
#include "support/console_fixture.h"

namespace w2d::test::outputs {
namespace {

using QuietOutputs = ConsoleTest;

TEST_F(QuietOutputs, StagesShowNothingWithConsoleOutputOn) {
  TempDir dir;
  make_core({{{"so", "JOURNAL OF INFORMETRICS"}, {"py", "2012"}, {"ab", "We study citations."}}, {}});
  make_author_table("au.dbf", {{"n1", "Smith, J"}});
  make_categories({"Zoology"});

  Console& con = console();
  con.set_echo_file("echo.txt");
  con.set_echo(true);

  abstracts_file();
  category_counts();
  record_list();

  for (int row = 0; row < Console::kRows; ++row) {
    EXPECT_EQ(con.row_text(row), std::string(Console::kCols, ' ')) << "row " << row;
  }
  EXPECT_EQ(con.cursor_row(), 0);
  EXPECT_EQ(con.cursor_col(), 0);
  EXPECT_TRUE(con.output());
  // The echo file is still open and echoing, and received nothing.
  con.line("after");
  con.reset();
  EXPECT_EQ(read_file("echo.txt"), "\nafter");

  EXPECT_EQ(read_file("temp.txt"), "\r\nn1      | We study citations.");
  EXPECT_EQ(read_file("abstract.txt"), "n1      | We study citations.");
  std::string vec = "\n*Vertices 224";
  for (int k = 1; k <= 224; ++k) vec += k == 224 ? "\n1" : "\n0";  // ZOOLOGY is the last name
  EXPECT_EQ(read_file("wc10.vec"), vec + "\n");
  EXPECT_EQ(read_file("batch.txt"), "\njournal of informetrics|2012|||smith j|n1|\n|||||n2|");
}

}  // namespace
}  // namespace w2d::test::outputs
