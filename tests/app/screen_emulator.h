// A small terminal for the tests: it takes the bytes a program writes to its
// terminal and keeps what the window shows, as a VT100-like terminal of the
// given size would (autowrap at the right edge, scrolling at the bottom).
// It knows the sequences the console uses and records any other, so a test
// also learns when the program writes something a terminal may not show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace w2d::test {

class ScreenEmulator {
 public:
  ScreenEmulator(int rows, int cols);

  void feed(std::string_view bytes);
  // A window of another size; the content stays at the top left.
  void resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  // A row of the window: its characters, trailing blanks removed.
  std::string row(int r) const;
  // The window's text as lines: rows that the terminal wrapped are joined to
  // the row they continue; trailing blanks removed.
  std::vector<std::string> lines() const;
  // The line that holds the cursor, up to the cursor (blanks kept).
  std::string before_cursor() const;
  // The character under the cursor (" " when nothing stands there).
  std::string at_cursor() const;
  // Escape sequences and control bytes that this terminal does not know.
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  struct Row {
    std::vector<std::string> cells;
    bool continues = false;  // the terminal wrapped the row above into this one
  };
  void put(const std::string& ch);
  void line_feed();
  void control(char c);
  void csi(const std::string& params, char final);
  Row blank_row() const;

  int rows_, cols_;
  std::vector<Row> screen_;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;  // a character stands in the last column
  enum class State { kText, kEscape, kCsi } state_ = State::kText;
  std::string sequence_;  // the escape sequence or character being read
  int char_left_ = 0;     // continuation bytes still due for a UTF-8 character
  std::vector<std::string> unknown_;
};

}  // namespace w2d::test
