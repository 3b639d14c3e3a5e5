// The closing screen: its rows, the diversity line and the bytes of "Rao.txt".
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "journalmap/journalmap.h"
#include "platform/console.h"
#include "support/console_fixture.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::read_file;
using test::row_with;
using test::TempDir;


// The console starts with output off, and each key request is counted and records where the cursor
// stood, always answering 'k' so that any wait ends after one key.
class ClosingScreen : public test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Output starts off so that RowsAndRaoFile can see closing_screen turn it on itself.
    console().set_output(false);  // switched on by the closing screen itself
  }
  int next_key() override {
    ++keys_taken_;
    cursor_at_key_ = {console().cursor_row(), console().cursor_col()};
    return 'k';
  }

  TempDir dir_;
  int keys_taken_ = 0;
  // {-1, -1} means no key has been asked for yet.
  std::pair<int, int> cursor_at_key_{-1, -1};
};

TEST_F(ClosingScreen, RowsAndRaoFile) {
  // Four decimals are shown, so 0.31416 rounds to 0.3142.
  closing_screen(0.31416);
  // There is one expected text per console row, from 0 to Console::kRows - 1: the diversity stands
  // on row 16 and the prompt on row 20.
  const std::string rows[] = {
      "",
      "",
      "",
      "   The output is contained in a file \"tavlo.txt\" which can be read ",
      "   into VOSViewer. ",
      "",
      std::string("   VOsViewer is freely available at ") + WOS2DBF_VIEWER_URL + " . ",
      "",
      "   The basemap (for all journals) can be downloaded at ",
      std::string("   ") + WOS2DBF_BASEMAP_URL + " .",
      "",
      "",
      "",
      "",
      "",
      "",
      " Rao-Stirling diversity is: 0.3142",
      "",
      " (This is also written to the file 'rao.txt'.) ",
      "",
      " Press any key ... > ",
      "",
      "",
      "",
      "",
  };
  for (int r = 0; r < Console::kRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(console().row_text(r), row_with(0, rows[r]));
  }
  EXPECT_EQ(keys_taken_, 1);
  // The prompt " Press any key ... > " is 21 characters long, so the key is awaited on row 20 at
  // column 21, just after it.
  EXPECT_EQ(cursor_at_key_, std::make_pair(20, 21));
  EXPECT_TRUE(console().output());
  const std::string rao = read_file("Rao.txt");
  // 36 bytes: a leading line feed, the 34-character diversity line and a closing line feed.
  EXPECT_EQ(rao.size(), 36u);
  EXPECT_EQ(rao, "\n Rao-Stirling diversity is: 0.3142\n");
}

TEST_F(ClosingScreen, DiversityAsText) {
  struct Case {
    double d;
    const char* shown;
  };
  // The value is shown eight wide with four decimals: 999.99994 rounds to "999.9999", which fits,
  // while 1000.0 would need "1000.0000", nine characters, and gives asterisks like NaN; -0.0 shows
  // without a sign.
  const Case cases[] = {
      {0.0, "0.0000"},
      {-0.0, "0.0000"},
      {0.99995, "1.0000"},
      {0.00005, "0.0001"},
      {999.99994, "999.9999"},  // eight characters: fits
      {1000.0, "********"},     // nine characters: asterisks
      {std::numeric_limits<double>::quiet_NaN(), "********"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    closing_screen(k.d);
    const std::string line = std::string(" Rao-Stirling diversity is: ") + k.shown;
    EXPECT_EQ(console().row_text(16), row_with(0, line));
    // Each call writes Rao.txt again, so it holds only the latest line.
    EXPECT_EQ(read_file("Rao.txt"), "\n" + line + "\n");
  }
}

// The retry dialogue on rows 10 and 11 stays visible, while the other rows written here are
// cleared from column 1 onward, keeping only their column 0.
TEST_F(ClosingScreen, StandsOverTheRetryDialogue) {
  console().set_output(true);
  console().say(10, 10, " There is no file data.txt");
  console().say(11, 10, " Retry? (Y/N)  n");
  console().say(1, 0, "Zold");
  console().say(15, 0, "XY");
  closing_screen(0.5);
  EXPECT_EQ(console().row_text(10), row_with(10, " There is no file data.txt"));
  EXPECT_EQ(console().row_text(11), row_with(10, " Retry? (Y/N)  n"));
  EXPECT_EQ(console().row_text(1), row_with(0, "Z"));   // cleared from column 1
  EXPECT_EQ(console().row_text(15), row_with(0, "X"));  // column 0 is kept
}

TEST_F(ClosingScreen, EndOfInputEndsTheWait) {
  // A key source returning -1 stands for end of input: the wait must end and Rao.txt must still be
  // written.
  console().set_keys([] { return -1; });
  closing_screen(0.25);
  EXPECT_EQ(read_file("Rao.txt"), "\n Rao-Stirling diversity is: 0.2500\n");
}

}  // namespace
}  // namespace w2d
