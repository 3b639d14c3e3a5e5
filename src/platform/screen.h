// The screen model (rows x columns of characters and a cursor) and the bytes
// that show it on a terminal: plain VT100 sequences, no alternate screen, so
// the last screen stays readable after the program ends. Also the plain lines
// of a terminal that cannot place its cursor (PlainLines). What is drawn is
// queued here; the console (console.h) writes it when the screen is settled.
//
// A window of at least 25 rows and 80 columns shows the screen model as it
// stands, row by row. A smaller window shows it as plain lines (each text
// whole, wrapped by the terminal), the prompt last, so nothing is cut off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace w2d {

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  // The model. Line output: the cursor goes to column 0 of the next row
  // (scrolling at the bottom, without clearing the rest of that row), then
  // the text. say writes at row,col; the cursor then stands behind the text
  // (a text that reaches the right edge goes on at column 0 of the next
  // row). show_field puts one character at row,col and the cursor on it.
  // Rows and columns are clamped to the screen. Each call queues its drawing
  // when the screen is drawn.
  void line(std::string_view text);
  void say(int row, int col, std::string_view text);
  void show_field(int row, int col, const std::string& character);
  void clear();                      // cursor to 0,0
  void clear_row(int row, int col);  // from col to the right edge; cursor there
  std::string row_text(int row) const;
  int cursor_row() const { return cur_row_; }
  int cursor_col() const { return cur_col_; }

  // Drawing. measure_window takes the window's size from the terminal `fd`
  // (25 x 80 when it tells none).
  void set_drawing(bool on);
  bool drawing() const { return drawing_; }
  void measure_window(int fd);
  int window_rows() const { return window_rows_; }
  int window_cols() const { return window_cols_; }
  // Queues the whole screen anew when `anew` (a stop or a change of window
  // size: measured again on `fd`), or when a window smaller than the screen
  // shows it as plain lines and it changed since: such a window gets it whole
  // once rather than after every line.
  void bring_up_to_date(bool anew, int fd);
  // The bytes that draw the whole screen model, replacing whatever the
  // terminal shows.
  std::string whole_screen() const;
  // The bytes still to write to the terminal; the plain lines of a terminal
  // that cannot place its cursor queue theirs here too.
  std::string& unwritten() { return pending_; }
  // Whether anything was drawn since the terminal was taken over, or since
  // the line below the screen was given to the shell (handed_back).
  bool anything_drawn() const { return drawn_; }
  void handed_back() { drawn_ = false; }

 private:
  // One row of the screen model: kCols cells, each holding one character,
  // that is the bytes of one UTF-8 character or a single other byte. The
  // terminal shows each cell in one column.
  using Row = std::vector<std::string>;

  void put(std::string_view text);  // at the cursor
  void newline();
  void draw_row(int row);
  void draw_all();
  void draw_cursor();
  std::string plain_screen() const;

  std::vector<Row> screen_;
  int cur_row_ = 0, cur_col_ = 0;
  bool drawing_ = false;
  int window_rows_ = kRows, window_cols_ = kCols;
  bool plain_ = false;   // the window is smaller than the screen: plain lines
  bool dirty_ = false;   // plain lines: the screen changed since it was written
  std::string pending_;  // output not yet written to the terminal
  bool drawn_ = false;   // anything drawn since the terminal was taken over
};

// Plain lines on a terminal that cannot place its cursor (TERM=dumb), and on
// a pipe on standard output while the keys come from a terminal ("| cat"),
// whose reader shows them: each text on a line of its own from its column,
// as it comes, the line break held back until the next text or the key, so
// that the cursor waits behind a prompt; after the key, the field's answer
// and the line break. Each call appends its bytes to `out`.
class PlainLines {
 public:
  void text(int col, std::string_view text, std::string& out);
  // The cursor goes to the input field's column, on the open line when the
  // field lies behind its text.
  void field(int col, std::string& out);
  // After the key: what the key put at the cursor and the line break.
  void end(std::string_view shown, std::string& out);
  bool open() const { return open_; }
  void close() { open_ = false; }
  // Follows what was written to the terminal, and gives the open line as far
  // as written once more after a "\r" ("" when there is none), to write after
  // the shell wrote on the terminal.
  void written(std::string_view bytes);
  std::string again() const;

 private:
  bool open_ = false;    // the last line's break is still due
  int cells_ = 0;        // the characters on the open line
  std::string written_;  // the open line as far as written
};

}  // namespace w2d
