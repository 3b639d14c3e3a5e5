// The text console: a screen model (rows x columns of characters) drawn on
// the terminal when there is one, line output to the screen and the echo
// file, and key input. One Console serves the whole program. The echo file
// takes what is both shown and kept (the diversity line and "Rao.txt"); text
// files that are only written go through LineFile (linefile.h).
//
// Line output writes its line break first: on the screen the cursor goes to
// column 0 of the next row (scrolling at the bottom, without clearing the rest
// of that row); in the echo file a single LF; then the text. Console output
// on/off changes nothing in what the echo file receives.
//
// Keys: one key press is one key, whatever number of bytes it sends: a UTF-8
// character (2 to 4 bytes) and the escape sequence of a function, cursor or
// Alt key are each read whole. On a terminal, keys typed before a prompt is
// shown never answer it, and no key is left unread for the shell at the end.
//
// Terminals: the screen is shown on the terminal the keys come from (standard
// input), also when standard output is redirected to a file; what is drawn
// reaches it when the program is about to wait for a key, clears the screen
// or ends. A
// window of at least 25 rows and 80 columns shows the screen model as it
// stands, row by row. A smaller window shows it as plain lines (each text
// whole, wrapped by the terminal), the prompt last, so nothing is cut off. A
// terminal that cannot place its cursor (TERM=dumb) gets plain lines as they
// come, the cursor behind a prompt and the line break after the key; so does
// a pipe on standard output while the keys come from a terminal ("| cat"),
// whose reader shows them.
//
// Job control: the terminal is touched only while the program's process
// group is its foreground group. In the background the screen model goes on
// in memory and nothing is drawn; when a key is due the program stops until
// it is brought to the front. After Ctrl-Z the terminal has its own settings
// while the program is stopped. Back in front (fg, with or without SIGCONT),
// or when the window changes size, key mode is set and the screen is drawn
// again, also after a stop the program could not see (SIGSTOP); going on in
// front draws the screen at once. Every signal whose default action ends the
// program ends it in every state, giving the terminal its settings back when
// it is in front, except one the program was started with ignored, which
// stays ignored, and the SIGPIPE and SIGXFSZ of its own writes, which fail
// with EPIPE and EFBIG instead (see install_signal_handlers).
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace w2d {

class ByteWriter;

class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  // A key source returns the next byte of input, 0-255, or -1 when no further
  // byte will ever come (end of standard input). Keys are made of its bytes
  // as of those of standard input.
  using KeySource = std::function<int()>;

  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Screen output.
  void set_output(bool on);
  bool output() const { return output_on_; }
  void line(std::string_view text);
  void clear_screen();                               // cursor to 0,0
  void clear_row(int row, int col);                  // from col to the right edge; cursor there
  // Writes at row,col whether console output is on or off; the cursor then
  // stands behind the text (a text that reaches the right edge goes on at
  // column 0 of the next row).
  void say(int row, int col, std::string_view text);

  // Key input. wait_key writes the prompt by line output and waits for one
  // key, which is neither shown nor used. input_char shows `value` (one
  // character) at row,col and returns the typed character, or `value`
  // unchanged on Enter, Escape or a function or cursor key; at the end of
  // input it returns `at_end`.
  void wait_key(std::string_view prompt);
  std::string input_char(int row, int col, const std::string& value, const std::string& at_end);

  // Echo file (LF line breaks). Naming closes the file that was open, trims
  // blanks, adds ".txt" when the name has no extension, and creates the file
  // anew (see create_new_file); an empty name just closes it. Naming does not
  // switch echoing on; switching it off flushes the file and keeps it open.
  void set_echo_file(std::string_view name);
  void set_echo(bool on);
  // The reset's console part: echo off and the echo file closed.
  void reset();

  // Replaces where keys come from (tests); the default reads the terminal, or
  // standard input when it is not a terminal.
  void set_keys(KeySource keys);
  // Whether the screen model is drawn on a terminal. By default it is when
  // standard input is a terminal and TERM is not "dumb"; false also ends the
  // plain lines of a dumb terminal.
  void set_terminal(bool drawn);
  // Where the plain-text rendering of the screen goes (by default standard
  // output unless standard output is the terminal the screen is shown on;
  // nullptr for none): every line output while console output is on as its
  // text and a line feed, and every text written at a row and column as that
  // many blanks, the text and a line feed.
  void set_transcript(std::FILE* out);

  // The screen model, for tests: a row as the bytes of its kCols characters
  // (blanks where nothing stands).
  std::string row_text(int row) const;
  int cursor_row() const { return cur_row_; }
  int cursor_col() const { return cur_col_; }

  // Draws what is still to be drawn, gives the terminal back its own settings
  // and discards keys typed but not read (also called on error exits).
  void restore_terminal();

  // Standard output that cannot be written (a full device, a pipe whose
  // reader has gone) stops nothing: the errno of the first write to it that
  // failed, kept for the end of the run, or 0. Complete after
  // restore_terminal, which writes what is still held back.
  int output_error() const { return output_error_; }

 private:
  // One row of the screen model: kCols cells, each holding one character,
  // that is the bytes of one UTF-8 character or a single other byte. The
  // terminal shows each cell in one column.
  using Row = std::vector<std::string>;

  void put(std::string_view text);  // at the cursor, on the screen model
  void newline();
  void draw_row(int row);
  void draw_all();
  void draw_cursor();
  void draw_whole_screen();
  std::string whole_screen() const;
  void keep_shown();
  void write_display(std::string_view bytes);
  void note_output(int errnum);
  void flush_transcript();
  std::string plain_screen() const;
  void measure_window();
  void update_terminal();
  void to_transcript(int col, std::string_view text);
  void to_plain_lines(int col, std::string_view text);
  void plain_field(int col);
  void end_plain_line(std::string_view shown);
  void close_echo_file();
  void discard_typeahead();
  std::string next_key();
  int next_byte(bool rest_of_key);
  int read_terminal_byte(int timeout_ms);
  void take_escape_rest(std::string& key);
  void take_character_rest(std::string& key);

  std::vector<Row> screen_;
  int cur_row_ = 0, cur_col_ = 0;
  bool output_on_ = true;
  bool echo_on_ = false;
  std::unique_ptr<ByteWriter> echo_;
  KeySource keys_;
  int pushed_ = -1;  // a byte read after a key that belongs to the next one
  int display_fd_ = -1;  // the terminal the screen is shown on
  bool terminal_ = false;
  bool dumb_ = false;       // the terminal shows plain lines (TERM=dumb)
  bool line_open_ = false;  // plain lines: the last line's break is still due
  int open_cells_ = 0;      // plain lines: the characters on the open line
  std::string written_open_;  // plain lines: the open line as far as written
  int window_rows_ = kRows, window_cols_ = kCols;
  bool plain_ = false;   // the window is smaller than the screen: plain lines
  bool dirty_ = false;   // plain lines: the screen changed since it was written
  std::string pending_;  // output not yet written to the terminal
  bool drawn_ = false;   // anything drawn since the terminal was taken over
  std::FILE* transcript_ = nullptr;
  int output_error_ = 0;  // see output_error()
};

// The program's one console.
Console& console();

// Puts the console's signal handlers in place (idempotent; the console does
// it itself when it first takes the terminal). main calls it first, so that
// from the start a write past the file-size limit or into a pipe whose reader
// has gone fails with EFBIG or EPIPE rather than ending the program.
void install_signal_handlers();

}  // namespace w2d
