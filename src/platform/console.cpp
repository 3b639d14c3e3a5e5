// The text console: the screen model (screen.h) drawn on the terminal of
// standard input under job control (terminal.h), key input (keys.h), line
// output to the screen, its plain-text rendering and the echo file.
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/terminal.h"
#include "platform/text.h"

namespace w2d {

namespace {

// The terminal the keys come from, to show the screen on: standard output
// when it is that terminal, else that terminal opened anew (standard output
// redirected). -1 when standard input is no terminal or it cannot be opened.
int open_display() {
  struct stat in {};
  if (!::isatty(STDIN_FILENO) || ::fstat(STDIN_FILENO, &in) != 0) return -1;
  struct stat out {};
  if (::isatty(STDOUT_FILENO) && ::fstat(STDOUT_FILENO, &out) == 0 && out.st_rdev == in.st_rdev) {
    return STDOUT_FILENO;
  }
  char name[256];
  if (::ttyname_r(STDIN_FILENO, name, sizeof name) == 0) {
    const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_rdev == in.st_rdev) return fd;
    if (fd >= 0) ::close(fd);
  }
  // The controlling terminal, when standard input is that one.
  if (::tcgetpgrp(STDIN_FILENO) >= 0) return ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return -1;
}

bool keys_from_terminal_into_pipe() {
  struct stat out {};
  return ::isatty(STDIN_FILENO) && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode);
}

bool dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

}  // namespace

Console::Console() : keys_([this] { update_terminal(); }) {
  if (keys_from_terminal_into_pipe()) {
    // Standard output into a pipe ("| cat", "| tee log"): its reader shows
    // the plain lines, so they are the screen; the terminal is left to it.
    display_fd_ = STDOUT_FILENO;
    terminal::set_display(display_fd_);
    dumb_ = true;
  } else {
    display_fd_ = open_display();
  }
  if (display_fd_ >= 0 && !dumb_) {
    terminal::set_display(display_fd_);
    if (dumb_terminal()) {
      dumb_ = true;
    } else {
      set_terminal(true);
    }
  }
  // Standard output that does not show the screen gets its plain lines.
  transcript_ = display_fd_ == STDOUT_FILENO ? nullptr : stdout;
}

Console::~Console() {
  restore_terminal();
  try {
    close_echo_file();
  } catch (const Error&) {
    // At exit there is nobody left to report to; close() was the chance.
  }
}

void Console::set_output(bool on) { output_on_ = on; }

void Console::line(std::string_view text) {
  if (output_on_) {
    screen_.line(text);
    if (dumb_) plain_lines_.text(0, text, screen_.unwritten());
    to_transcript(0, text);
  }
  if (echo_on_ && echo_) {
    echo_->write('\n');
    echo_->write(text);
  }
}

void Console::clear_screen() {
  screen_.clear();
  if (screen_.drawing()) update_terminal();
}

void Console::clear_row(int row, int col) { screen_.clear_row(row, col); }

void Console::say(int row, int col, std::string_view text) {
  screen_.say(row, col, text);
  if (dumb_) plain_lines_.text(col, text, screen_.unwritten());
  to_transcript(col, text);
}

void Console::wait_key(std::string_view prompt) {
  keys_.discard_typeahead();
  line(prompt);
  next_key();
  end_plain_line("");
}

std::string Console::input_char(int row, int col, const std::string& value, const std::string& at_end) {
  const int field_row = std::clamp(row, 0, kRows - 1);
  const int field_col = std::clamp(col, 0, kCols - 1);
  keys_.discard_typeahead();
  screen_.show_field(field_row, field_col, value);
  if (dumb_) plain_lines_.field(field_col, screen_.unwritten());
  std::string answer;
  for (;;) {
    const std::string key = next_key();
    if (key.empty()) {
      screen_.show_field(field_row, field_col, at_end);
      answer = at_end;
      break;
    }
    const unsigned char first = static_cast<unsigned char>(key[0]);
    if (first == '\r' || first == '\n' || first == kEscape) {
      answer = value;
      break;
    }
    // Other control keys (Tab, Backspace, ...) type nothing: keep waiting.
    if (first < 32 || first == 127) continue;
    screen_.show_field(field_row, field_col, key);
    answer = key;
    break;
  }
  end_plain_line(answer);
  return answer;
}

void Console::close_echo_file() {
  if (!echo_) return;
  std::unique_ptr<ByteWriter> closing = std::move(echo_);
  closing->close();
}

void Console::set_echo_file(std::string_view name) {
  close_echo_file();
  const std::string_view trimmed = alltrim(name);
  if (trimmed.empty()) {
    echo_on_ = false;
    return;
  }
  std::string path(trimmed);
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (path.find('.', base) == std::string::npos) path += ".txt";
  echo_ = std::make_unique<ByteWriter>(path, 64 * 1024);
}

void Console::set_echo(bool on) {
  echo_on_ = on && echo_ != nullptr;
  if (!on && echo_) echo_->flush();
}

void Console::reset() {
  echo_on_ = false;
  close_echo_file();
}

void Console::set_keys(KeySource keys) { keys_.set_source(std::move(keys)); }

void Console::set_terminal(bool drawn) {
  if (!drawn) {
    screen_.unwritten().clear();
    terminal::leave_key_mode();
    dumb_ = false;
    plain_lines_.close();
  }
  screen_.set_drawing(drawn);
  terminal::set_drawing(drawn);
  if (drawn) {
    if (display_fd_ < 0) display_fd_ = STDOUT_FILENO;
    terminal::set_display(display_fd_);
    dumb_ = false;
    screen_.measure_window(display_fd_);
  }
}

void Console::set_transcript(std::FILE* out) { transcript_ = out; }

void Console::restore_terminal() {
  end_plain_line("");
  update_terminal();
  if (screen_.drawing() && screen_.anything_drawn()) {
    terminal::HeldSignals held(terminal::HeldSignals::kStop);
    // Leave the shell's prompt on the row below the cursor, screen kept.
    if (terminal::in_front()) {
      write_display("\r\n");
      screen_.handed_back();
    }
  }
  terminal::leave_key_mode();
  terminal::forget_shown();  // the shell's prompt follows: nothing to draw over it
  flush_transcript();
}

// One key: its bytes, or "" at the end of input. The prompt it answers
// reaches the terminal and the transcript first.
std::string Console::next_key() {
  update_terminal();
  flush_transcript();
  return keys_.next();
}

// Keeps the errno of the first write to standard output that failed.
void Console::note_output(int errnum) {
  if (output_error_ == 0) output_error_ = errnum;
}

// Writes to the display; a failure counts when the display is standard
// output (a pipe of plain lines, or the terminal itself).
void Console::write_display(std::string_view bytes) {
  const int failed = terminal::write_display(bytes);
  if (display_fd_ == STDOUT_FILENO) note_output(failed);
}

void Console::flush_transcript() {
  if (!transcript_) return;
  if (std::fflush(transcript_) != 0) note_output(errno);
}

// Writes what the terminal still lacks. Called when the screen is settled:
// before a key is read, on clearing the screen and at the end. So a prompt
// and its screen reach the terminal together, after the keys typed before
// it were discarded; in a window smaller than the screen the screen is
// written whole once rather than after every line. A stop or a change of
// window size makes the next update draw the whole screen anew. In the
// background nothing is written: the screen model goes on in memory and is
// drawn whole once the program is in front again (plain lines wait, and
// the line that was open is written again).
void Console::update_terminal() {
  std::string& pending = screen_.unwritten();
  if (!screen_.drawing() && !dumb_) {
    pending.clear();
    terminal::forget_redraw();
    return;
  }
  terminal::HeldSignals held(terminal::HeldSignals::kStop);
  if (!terminal::in_front()) {
    terminal::note_background();
    if (screen_.drawing()) pending.clear();
    return;
  }
  const terminal::Redraw redraw = terminal::take_redraw();
  std::string again;  // plain lines: the open line once more, after the shell's
  if (screen_.drawing()) {
    screen_.bring_up_to_date(redraw.anew, display_fd_);
  } else if (redraw.back) {
    again = plain_lines_.again();
  }
  if (pending.empty() && again.empty()) return;
  // Keys typed while the program works must not echo over the screen.
  if (::isatty(STDIN_FILENO)) terminal::enter_key_mode();
  if (!again.empty()) write_display(again);
  write_display(pending);
  // The screen as the terminal shows it now, kept for the handler that draws
  // it again when the program goes on after a stop.
  if (screen_.drawing()) {
    terminal::keep_shown(screen_.whole_screen(), screen_.window_rows(), screen_.window_cols());
  } else {
    terminal::forget_shown();
  }
  if (dumb_) plain_lines_.written(pending);
  pending.clear();
}

// Plain lines: after the key, what the key put at the cursor (the field's
// answer) and the line break, written at once.
void Console::end_plain_line(std::string_view shown) {
  if (!dumb_ || !plain_lines_.open()) return;
  plain_lines_.end(shown, screen_.unwritten());
  update_terminal();
}

void Console::to_transcript(int col, std::string_view text) {
  if (!transcript_) return;
  for (int i = 0; i < col; ++i) std::fputc(' ', transcript_);
  std::fwrite(text.data(), 1, text.size(), transcript_);
  if (std::fputc('\n', transcript_) == EOF || std::ferror(transcript_)) note_output(errno);
}

Console& console() {
  static Console instance;
  return instance;
}

void install_signal_handlers() { terminal::install_handlers(); }

}  // namespace w2d
