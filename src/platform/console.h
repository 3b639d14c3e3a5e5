// The text console: a screen model (rows x columns of characters) drawn on
// the terminal when there is one, line output to the screen and the echo
// file, and key input. One Console serves the whole program and ties the
// pieces together: the screen model and its drawing (screen.h), key decoding
// (keys.h), and the terminal under job control (terminal.h). The echo file
// takes what is both shown and kept (the diversity line and "Rao.txt"); text
// files that are only written go through LineFile (linefile.h).
//
// Line output writes its line break first: on the screen the cursor goes to
// column 0 of the next row (scrolling at the bottom, without clearing the rest
// of that row); in the echo file a single LF; then the text. Console output
// on/off changes nothing in what the echo file receives.
//
// Keys: one key press is one key, however many bytes it sends (keys.h). On a
// terminal, keys typed before a prompt is shown never answer it, and no key
// is left unread for the shell at the end.
//
// Terminals: the screen is shown on the terminal the keys come from (standard
// input), also when standard output is redirected to a file; what is drawn
// reaches it when the program is about to wait for a key, clears the screen
// or ends. A window smaller than the screen shows it as plain lines
// (screen.h). A terminal that cannot place its cursor (TERM=dumb) gets plain
// lines as they come, the cursor behind a prompt and the line break after the
// key; so does a pipe on standard output while the keys come from a terminal
// ("| cat"), whose reader shows them (PlainLines, screen.h).
//
// Job control: the terminal is touched only while the program's process
// group is its foreground group; stops, going on and the signals that end
// the program are terminal.h's.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/keys.h"
#include "platform/screen.h"

namespace w2d {

class ByteWriter;

class Console {
 public:
  static constexpr int kRows = Screen::kRows;
  static constexpr int kCols = Screen::kCols;
  // A key source returns the next byte of input, 0-255, or -1 when no further
  // byte will ever come (end of standard input). Keys are made of its bytes
  // as of those of standard input.
  using KeySource = KeyReader::Source;

  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Screen output.
  void set_output(bool on);
  bool output() const { return output_on_; }
  void line(std::string_view text);
  void clear_screen();               // cursor to 0,0
  void clear_row(int row, int col);  // from col to the right edge; cursor there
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
  std::string row_text(int row) const { return screen_.row_text(row); }
  int cursor_row() const { return screen_.cursor_row(); }
  int cursor_col() const { return screen_.cursor_col(); }

  // Draws what is still to be drawn, gives the terminal back its own settings
  // and discards keys typed but not read (also called on error exits).
  void restore_terminal();

  // Standard output that cannot be written (a full device, a pipe whose
  // reader has gone) stops nothing: the errno of the first write to it that
  // failed, kept for the end of the run, or 0. Complete after
  // restore_terminal, which writes what is still held back.
  int output_error() const { return output_error_; }

 private:
  void write_display(std::string_view bytes);
  void note_output(int errnum);
  void flush_transcript();
  void update_terminal();
  void to_transcript(int col, std::string_view text);
  void end_plain_line(std::string_view shown);
  void close_echo_file();
  std::string next_key();

  Screen screen_;
  PlainLines plain_lines_;
  KeyReader keys_;
  bool output_on_ = true;
  bool echo_on_ = false;
  std::unique_ptr<ByteWriter> echo_;
  int display_fd_ = -1;  // the terminal the screen is shown on
  bool dumb_ = false;    // the terminal shows plain lines (TERM=dumb, or a pipe)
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
