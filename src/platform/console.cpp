// The text console: a 25 x 80 screen model, drawn with plain VT100 sequences
// when standard input and output are a terminal (no alternate screen, so the
// last screen stays readable after the program ends), single-key input
// through termios, and the echo and printer files.
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/text.h"

namespace w2d {

namespace {

// The terminal's settings before the console switched off echo and line
// buffering; restored on every exit path, also from signal handlers.
struct TerminalState {
  termios saved{};
  volatile std::sig_atomic_t raw = 0;
};
TerminalState g_term;

const int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_and_reraise(int sig) {
  if (g_term.raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_term.saved);
    g_term.raw = 0;
    const char nl[] = "\r\n";
    ssize_t ignored = ::write(STDOUT_FILENO, nl, 2);
    (void)ignored;
  }
  // SA_RESETHAND has put back the default action: the signal ends the
  // process as it would have without the handler.
  ::raise(sig);
}

// Keys one at a time, without echo; signals (Ctrl-C) still work.
void enter_raw_mode() {
  if (g_term.raw) return;
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
  g_term.saved = t;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  for (int sig : kRestoreSignals) {
    struct sigaction sa {};
    sa.sa_handler = restore_and_reraise;
    sa.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) g_term.raw = 1;
}

void leave_raw_mode() {
  if (!g_term.raw) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_term.saved);
  g_term.raw = 0;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that went away: nothing left to show anything on
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// One byte from a descriptor; -1 at the end of input or on a read error.
int read_byte(int fd) {
  for (;;) {
    unsigned char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got == 1) return c;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

// The rest of an escape sequence (a cursor key, say) belongs to the same key
// press: read what follows it within a moment.
void drain_escape_sequence() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (::poll(&p, 1, 30) > 0 && read_byte(STDIN_FILENO) >= 0) {
  }
}

bool default_terminal() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

constexpr int kEscape = 27;

}  // namespace

Console::Console() : screen_(kRows, std::string(kCols, ' ')) {
  terminal_ = default_terminal();
  transcript_ = terminal_ ? nullptr : stdout;
  if (terminal_) {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
      terminal_rows_ = std::min(static_cast<int>(ws.ws_row), kRows);
    }
  }
}

Console::~Console() {
  restore_terminal();
  try {
    close_file(echo_);
    close_file(printer_);
  } catch (const Error&) {
    // At exit there is nobody left to report to; close() was the chance.
  }
}

void Console::set_output(bool on) { output_on_ = on; }

void Console::newline() {
  cur_col_ = 0;
  if (cur_row_ < kRows - 1) {
    ++cur_row_;
    return;
  }
  std::rotate(screen_.begin(), screen_.begin() + 1, screen_.end());
  screen_.back().assign(kCols, ' ');
  if (terminal_) draw_all();
}

void Console::put(std::string_view text) {
  int first_row = cur_row_;
  for (char c : text) {
    if (cur_col_ >= kCols) {
      if (terminal_) draw_row(cur_row_);
      newline();
      first_row = cur_row_;
    }
    screen_[static_cast<std::size_t>(cur_row_)][static_cast<std::size_t>(cur_col_)] = c;
    ++cur_col_;
  }
  if (terminal_) {
    for (int r = first_row; r <= cur_row_; ++r) draw_row(r);
  }
}

void Console::line(std::string_view text) {
  if (output_on_) {
    newline();
    put(text);
    if (terminal_) {
      draw_cursor();
      flush_terminal();
    } else {
      to_transcript(0, text);
    }
  }
  if (echo_on_ && echo_) {
    echo_->write('\n');
    echo_->write(text);
  }
  if (printing_on_ && printer_) {
    printer_->write("\r\n");
    printer_->write(text);
  }
}

void Console::clear_screen() {
  for (std::string& row : screen_) row.assign(kCols, ' ');
  cur_row_ = cur_col_ = 0;
  if (terminal_) {
    pending_ += "\x1b[H\x1b[2J";
    drawn_ = true;
    flush_terminal();
  }
}

void Console::clear_row(int row, int col) {
  row = std::clamp(row, 0, kRows - 1);
  col = std::clamp(col, 0, kCols - 1);
  std::string& r = screen_[static_cast<std::size_t>(row)];
  std::fill(r.begin() + col, r.end(), ' ');
  cur_row_ = row;
  cur_col_ = col;
  if (terminal_) {
    draw_row(row);
    draw_cursor();
    flush_terminal();
  }
}

void Console::say(int row, int col, std::string_view text) {
  cur_row_ = std::clamp(row, 0, kRows - 1);
  cur_col_ = std::clamp(col, 0, kCols - 1);
  put(text);
  if (terminal_) {
    draw_cursor();
    flush_terminal();
  } else {
    to_transcript(col, text);
  }
}

void Console::wait_key(std::string_view prompt) {
  line(prompt);
  if (next_key() == kEscape && terminal_ && !keys_) drain_escape_sequence();
}

char Console::input_char(int row, int col, char value, char at_end) {
  const int saved_row = std::clamp(row, 0, kRows - 1);
  const int saved_col = std::clamp(col, 0, kCols - 1);
  auto show = [&](char c) {
    cur_row_ = saved_row;
    cur_col_ = saved_col;
    screen_[static_cast<std::size_t>(saved_row)][static_cast<std::size_t>(saved_col)] = c;
    if (terminal_) {
      draw_row(saved_row);
      pending_ += "\x1b[" + whole_to_text(static_cast<unsigned long>(saved_row + 1)) + ";" +
                  whole_to_text(static_cast<unsigned long>(saved_col + 1)) + "H";
      flush_terminal();
    }
  };
  show(value);
  for (;;) {
    int key = next_key();
    if (key < 0) {
      show(at_end);
      return at_end;
    }
    if (key == kEscape && terminal_ && !keys_) drain_escape_sequence();
    if (key == '\r' || key == '\n' || key == kEscape) return value;
    // Other control keys (Tab, Backspace, ...) type nothing: keep waiting.
    if (key < 32 || key == 127) continue;
    const char typed = static_cast<char>(static_cast<unsigned char>(key));
    show(typed);
    return typed;
  }
}

void Console::open_file(std::unique_ptr<ByteWriter>& file, std::string_view name,
                        std::string_view extension) {
  close_file(file);
  const std::string_view trimmed = alltrim(name);
  if (trimmed.empty()) return;
  std::string path(trimmed);
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (path.find('.', base) == std::string::npos) path += extension;
  file = std::make_unique<ByteWriter>(path, 64 * 1024);
}

void Console::close_file(std::unique_ptr<ByteWriter>& file) {
  if (!file) return;
  std::unique_ptr<ByteWriter> closing = std::move(file);
  closing->close();
}

void Console::set_echo_file(std::string_view name) {
  open_file(echo_, name, ".txt");
  if (!echo_) echo_on_ = false;
}

void Console::set_echo(bool on) {
  echo_on_ = on && echo_ != nullptr;
  if (!on && echo_) echo_->flush();
}

void Console::set_printer_file(std::string_view name) {
  open_file(printer_, name, ".prn");
  if (!printer_) printing_on_ = false;
}

void Console::set_printing(bool on) {
  printing_on_ = on && printer_ != nullptr;
  if (!on && printer_) printer_->flush();
}

void Console::reset() {
  echo_on_ = false;
  close_file(echo_);
}

void Console::set_keys(KeySource keys) { keys_ = std::move(keys); }

void Console::set_terminal(bool drawn) {
  if (!drawn) {
    pending_.clear();
    leave_raw_mode();
  }
  terminal_ = drawn;
}

void Console::set_transcript(std::FILE* out) { transcript_ = out; }

std::string Console::row_text(int row) const {
  return screen_.at(static_cast<std::size_t>(row));
}

void Console::restore_terminal() {
  if (terminal_ && drawn_) {
    // Leave the shell's prompt on the row below the cursor, screen kept.
    pending_ += "\r\n";
    drawn_ = false;
  }
  flush_terminal();
  leave_raw_mode();
  if (transcript_) std::fflush(transcript_);
}

int Console::next_key() {
  if (terminal_) flush_terminal();
  if (transcript_) std::fflush(transcript_);
  if (keys_) return keys_();
  return read_terminal_key();
}

int Console::read_terminal_key() {
  if (::isatty(STDIN_FILENO)) enter_raw_mode();
  return read_byte(STDIN_FILENO);
}

void Console::draw_row(int row) {
  if (row >= terminal_rows_) return;
  const std::string_view text = rtrim(screen_[static_cast<std::size_t>(row)]);
  pending_ += "\x1b[";
  pending_ += whole_to_text(static_cast<unsigned long>(row + 1));
  pending_ += ";1H";
  pending_ += text;
  if (text.size() < static_cast<std::size_t>(kCols)) pending_ += "\x1b[K";
  drawn_ = true;
}

void Console::draw_all() {
  for (int r = 0; r < kRows; ++r) draw_row(r);
}

void Console::draw_cursor() {
  const int row = std::min(cur_row_, terminal_rows_ - 1);
  const int col = std::min(cur_col_, kCols - 1);
  pending_ += "\x1b[";
  pending_ += whole_to_text(static_cast<unsigned long>(row + 1));
  pending_ += ";";
  pending_ += whole_to_text(static_cast<unsigned long>(col + 1));
  pending_ += "H";
}

void Console::flush_terminal() {
  if (pending_.empty()) return;
  if (terminal_) {
    // Keys typed while the program works must not echo over the screen.
    if (::isatty(STDIN_FILENO)) enter_raw_mode();
    write_all(STDOUT_FILENO, pending_);
  }
  pending_.clear();
}

void Console::to_transcript(int col, std::string_view text) {
  if (!transcript_) return;
  for (int i = 0; i < col; ++i) std::fputc(' ', transcript_);
  std::fwrite(text.data(), 1, text.size(), transcript_);
  std::fputc('\n', transcript_);
}

Console& console() {
  static Console instance;
  return instance;
}

}  // namespace w2d
