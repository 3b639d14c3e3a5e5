// The text console: a 25 x 80 screen model, drawn with plain VT100 sequences
// on the terminal of standard input (no alternate screen, so the last screen
// stays readable after the program ends), single-key input through termios,
// job control done as full-screen programs do it, and the echo file.
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/text.h"

namespace w2d {

namespace {

// What the signal handlers need: the terminal's own settings and the key
// mode (no echo, no line buffering; signal keys such as Ctrl-C and Ctrl-Z
// still work), whether the console wants key mode and whether the terminal
// has it now, where the screen is drawn, the screen as last drawn (to draw
// it again the moment the program goes on in front), and a pipe that wakes
// the key wait when the screen is to be drawn again.
//
// The program touches the terminal (draws, reads keys, changes or restores
// its settings, discards type-ahead) only while its process group is the
// terminal's foreground group. In the background the shell owns the
// terminal and its settings; changing them from there would stop the
// program (SIGTTOU), and drawing would write over the shell.
struct TerminalState {
  termios saved{};
  termios keys{};
  volatile std::sig_atomic_t key_mode = 0;  // the console wants key mode while in front
  volatile std::sig_atomic_t applied = 0;   // the terminal has the key mode's settings now
  volatile std::sig_atomic_t drawing = 0;   // the screen is drawn on the display
  volatile std::sig_atomic_t redraw = 0;    // resized or back in front: draw the screen anew
  volatile std::sig_atomic_t back = 0;      // the shell had the terminal meanwhile
  int display = STDOUT_FILENO;              // where the screen is drawn
  int wake[2] = {-1, -1};
  char shown[16 * 1024];                      // the bytes that draw the screen as last drawn
  volatile std::sig_atomic_t shown_size = 0;  // 0: none to draw
  winsize shown_window{};                     // the window they were made for
};
TerminalState g_term;

// The signals whose default action ends the program (real-time signals
// aside, which are added where the set is built), crash signals included.
const int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU,
    SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,  SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Everything below up to the handlers' installation runs in signal handlers
// too and uses only async-signal-safe calls.

// Whether the program is in front: its process group is the foreground group
// of the terminal the keys come from. A standard input that is no terminal,
// or not the controlling one, has no foreground group to wait for.
bool in_front() {
  const pid_t front = ::tcgetpgrp(STDIN_FILENO);
  return front < 0 || front == ::getpgrp();
}

void write_newline() {
  if (!g_term.drawing) return;
  const char nl[] = "\r\n";
  ssize_t ignored = ::write(g_term.display, nl, 2);
  (void)ignored;
}

void request_redraw() {
  g_term.redraw = 1;
  if (g_term.wake[1] >= 0) {
    ssize_t ignored = ::write(g_term.wake[1], "r", 1);
    (void)ignored;
  }
}

// In front with key mode wanted: the terminal gets it (again).
void apply_key_mode() {
  if (g_term.key_mode && !g_term.applied &&
      ::tcsetattr(STDIN_FILENO, TCSANOW, &g_term.keys) == 0) {
    g_term.applied = 1;
  }
}

// Gives the terminal its own settings back, from the front only.
void give_back_settings() {
  if (g_term.applied && in_front()) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_term.saved);
    g_term.applied = 0;
    write_newline();
  }
}

// Going on after a stop: key mode again when the program is in front, and
// the screen as last drawn, at once, over what the shell wrote meanwhile
// (unless the window changed size: the next update draws it for the new
// one). The terminal's settings are unknown after a stop (after SIGSTOP,
// which the program cannot see coming, the shell has put its own back), so
// key mode is set whether or not the program believes the terminal has it.
// A program continued in the background leaves the terminal alone (it stops
// again when it wants a key). Either way the whole screen is drawn anew,
// with what changed since, at the next update once it is in front.
void resume_key_mode() {
  g_term.applied = 0;
  if (in_front()) {
    apply_key_mode();
    winsize now{};
    if (g_term.drawing && g_term.shown_size > 0 && ::ioctl(g_term.display, TIOCGWINSZ, &now) == 0 &&
        now.ws_row == g_term.shown_window.ws_row && now.ws_col == g_term.shown_window.ws_col) {
      ssize_t ignored = ::write(g_term.display, g_term.shown, static_cast<std::size_t>(g_term.shown_size));
      (void)ignored;
    }
  }
  g_term.back = 1;
  request_redraw();
}

// A signal that ends the program: the terminal's settings back (from the
// front only), then the signal ends the process as it would have without the
// handler: its default action is put back and it is raised again, to arrive
// as the handler returns. SIGTTOU is held while the handler runs, so nothing
// here can stop the process.
//
// SIGPIPE and SIGXFSZ also come from the program's own writes: the kernel
// sends them to the writing process, as from itself (SI_USER, si_pid the
// process's own id), when it writes into a pipe whose reader has gone or past
// the file-size limit. Such a signal is let pass: the write then fails with
// EPIPE or EFBIG and the writer reports it, as it reports a full disk. The
// program never sends itself either signal, so the same signal from any
// other process (kill) ends it like the others.
extern "C" void on_ending_signal(int sig, siginfo_t* info, void*) {
  if ((sig == SIGPIPE || sig == SIGXFSZ) && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == ::getpid()) {
    return;
  }
  if (g_term.applied && in_front()) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_term.saved);
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    write_newline();
  }
  g_term.applied = 0;
  g_term.key_mode = 0;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

// Ctrl-Z: the terminal gets its own settings back, then the process stops as
// it would without the handler; when it goes on, key mode and the screen.
extern "C" void on_suspend(int) {
  const int saved_errno = errno;
  give_back_settings();
  g_term.applied = 0;
  struct sigaction stop {};
  struct sigaction mine {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &mine);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // Stops here until SIGCONT. In an orphaned process group the kernel drops
  // the stop and the program simply goes on.
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &mine, nullptr);
  // The SIGCONT that ended the stop is held while this handler runs, and its
  // handler goes on next; without one (no stop came) go on here.
  sigset_t pending;
  if (::sigpending(&pending) != 0 || sigismember(&pending, SIGCONT) != 1) resume_key_mode();
  errno = saved_errno;
}

// Continued (after a stop by Ctrl-Z, by SIGSTOP, or by the shell's fg or bg).
extern "C" void on_continue(int) {
  const int saved_errno = errno;
  resume_key_mode();
  errno = saved_errno;
}

extern "C" void on_resize(int) {
  const int saved_errno = errno;
  request_redraw();
  errno = saved_errno;
}

// The ending signals: those of the list and the real-time signals.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

// The handled signals, which wait for one another.
sigset_t handled_signals() {
  sigset_t set = ending_signals();
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
  return set;
}

// Signals wait while the console changes the terminal's mode, so that a
// handler never sees the mode half changed; a stop (Ctrl-Z) and going on
// wait while it draws, so that no stop falls between the look at the
// foreground group and the drawing, and the screen drawn on going on never
// falls into the middle of other drawing.
class HeldSignals {
 public:
  enum Which { kAll, kStop };
  explicit HeldSignals(Which which = kAll) {
    sigset_t held = handled_signals();
    if (which == kStop) {
      sigemptyset(&held);
      sigaddset(&held, SIGTSTP);
      sigaddset(&held, SIGCONT);
    }
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

// Whether `sig` has its default action now. Before the handlers are in
// place that is the action the program was started with: a signal its caller
// ignores (nohup, "trap '' HUP") stays ignored, and one that a runtime took
// over before main (a sanitizer's crash report) stays with it.
bool default_action(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (::pipe2(g_term.wake, O_NONBLOCK | O_CLOEXEC) != 0) g_term.wake[0] = g_term.wake[1] = -1;
  // No handler runs inside another, and none can be stopped by SIGTTOU.
  sigset_t mask = handled_signals();
  sigaddset(&mask, SIGTTOU);
  const sigset_t ending = ending_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending, sig) != 1 || !default_action(sig)) continue;
    struct sigaction sa {};
    sa.sa_sigaction = on_ending_signal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sa.sa_mask = mask;
    ::sigaction(sig, &sa, nullptr);
  }
  struct sigaction sa {};
  sa.sa_mask = mask;
  sa.sa_flags = SA_RESTART;
  // A shell without job control starts programs with SIGTSTP ignored: keep it so.
  struct sigaction tstp {};
  if (::sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler != SIG_IGN) {
    sa.sa_handler = on_suspend;
    ::sigaction(SIGTSTP, &sa, nullptr);
  }
  sa.sa_handler = on_continue;
  ::sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = on_resize;
  ::sigaction(SIGWINCH, &sa, nullptr);
}

// Seen in the background: the shell has the terminal and its own settings;
// once in front again, key mode and the whole screen anew.
void note_background() {
  g_term.applied = 0;
  g_term.back = 1;
  g_term.redraw = 1;
}

// Key mode, taken and set only in front: the settings the program finds in
// the background are the shell's, not those to give back at the end.
void enter_key_mode() {
  install_handlers();
  HeldSignals held;
  if (!in_front()) {
    note_background();
    return;
  }
  if (!g_term.key_mode) {
    termios t{};
    if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
    g_term.saved = t;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    g_term.keys = t;
    g_term.applied = 0;
    g_term.key_mode = 1;
  }
  apply_key_mode();
}

// Gives the terminal its own settings back; keys typed but not read are
// discarded, so that none of them reaches the shell. In the background the
// shell has its settings already.
void leave_key_mode() {
  if (!g_term.key_mode) return;
  HeldSignals held;
  if (g_term.applied && in_front()) {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_term.saved);
  }
  g_term.applied = 0;
  g_term.key_mode = 0;
}

void drain_wake_pipe() {
  char buf[64];
  while (g_term.wake[0] >= 0 && ::read(g_term.wake[0], buf, sizeof buf) > 0) {
  }
}

// The program is in the background and a key is due: it stops as a read of
// the terminal would stop it (SIGTTIN to its process group) until the shell
// brings it to the front. Where no stop comes (SIGTTIN ignored, or an
// orphaned process group), it waits a moment and the caller looks again.
void wait_for_front() {
  ::kill(0, SIGTTIN);
  pollfd wake{g_term.wake[0], POLLIN, 0};
  (void)::poll(&wake, g_term.wake[0] >= 0 ? 1 : 0, 200);
  drain_wake_pipe();
}

// Writes to the terminal; returns 0 or the errno of the failed write. The
// run goes on after a failure: a terminal that went away leaves nothing to
// show anything on.
int write_terminal(std::string_view bytes) { return posix::write_all(g_term.display, bytes); }

// One byte from a descriptor; -1 at the end of input or on a read error.
int read_byte(int fd) {
  char c = 0;
  std::size_t got = 0;
  if (posix::read_some(fd, &c, 1, got) != 0 || got == 0) return -1;
  return static_cast<unsigned char>(c);
}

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

constexpr int kEscape = 27;
// Moves the cursor to the top left corner and blanks the whole screen.
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
// How long the rest of one key press may take to arrive from a terminal.
constexpr int kRestOfKeyMs = 30;

// The number of cells up to the last one that is not blank.
int used_cells(const std::vector<std::string>& row) {
  int n = static_cast<int>(row.size());
  while (n > 0 && row[static_cast<std::size_t>(n - 1)] == " ") --n;
  return n;
}

std::string csi(unsigned long n, char command) {
  return "\x1b[" + whole_to_text(n) + command;
}

// Moves the terminal's cursor to `row`, `col` (counted from 0).
void move_to(std::string& out, int row, int col) {
  out += "\x1b[";
  out += whole_to_text(static_cast<unsigned long>(row + 1));
  out += ";";
  out += whole_to_text(static_cast<unsigned long>(col + 1));
  out += "H";
}

// Draws the screen row `row` holding `cells` whole.
void append_row(std::string& out, const std::vector<std::string>& cells, int row) {
  const int used = used_cells(cells);
  move_to(out, row, 0);
  for (int c = 0; c < used; ++c) out += cells[static_cast<std::size_t>(c)];
  if (used < Console::kCols) out += "\x1b[K";
}

}  // namespace

Console::Console() : screen_(kRows, Row(kCols, " ")) {
  if (keys_from_terminal_into_pipe()) {
    // Standard output into a pipe ("| cat", "| tee log"): its reader shows
    // the plain lines, so they are the screen; the terminal is left to it.
    display_fd_ = STDOUT_FILENO;
    g_term.display = display_fd_;
    dumb_ = true;
  } else {
    display_fd_ = open_display();
  }
  if (display_fd_ >= 0 && !dumb_) {
    g_term.display = display_fd_;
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

void Console::newline() {
  cur_col_ = 0;
  if (cur_row_ < kRows - 1) {
    ++cur_row_;
    return;
  }
  std::rotate(screen_.begin(), screen_.begin() + 1, screen_.end());
  screen_.back().assign(kCols, " ");
  if (terminal_) draw_all();
}

void Console::put(std::string_view text) {
  int first_row = cur_row_;
  for (std::size_t i = 0; i < text.size();) {
    if (cur_col_ >= kCols) {
      if (terminal_) draw_row(cur_row_);
      newline();
      first_row = cur_row_;
    }
    const std::size_t n = utf8_char_size(text, i);
    screen_[static_cast<std::size_t>(cur_row_)][static_cast<std::size_t>(cur_col_)] =
        std::string(text.substr(i, n));
    ++cur_col_;
    i += n;
  }
  if (terminal_) {
    for (int r = first_row; r <= cur_row_; ++r) draw_row(r);
  }
}

void Console::line(std::string_view text) {
  if (output_on_) {
    newline();
    put(text);
    if (terminal_) draw_cursor();
    if (dumb_) to_plain_lines(0, text);
    to_transcript(0, text);
  }
  if (echo_on_ && echo_) {
    echo_->write('\n');
    echo_->write(text);
  }
}

void Console::clear_screen() {
  for (Row& row : screen_) row.assign(kCols, " ");
  cur_row_ = cur_col_ = 0;
  if (terminal_) {
    if (plain_) {
      dirty_ = true;
    } else {
      pending_ += kClearScreen;
    }
    drawn_ = true;
    update_terminal();
  }
}

void Console::clear_row(int row, int col) {
  row = std::clamp(row, 0, kRows - 1);
  col = std::clamp(col, 0, kCols - 1);
  Row& r = screen_[static_cast<std::size_t>(row)];
  std::fill(r.begin() + col, r.end(), " ");
  cur_row_ = row;
  cur_col_ = col;
  if (terminal_) {
    draw_row(row);
    draw_cursor();
  }
}

void Console::say(int row, int col, std::string_view text) {
  cur_row_ = std::clamp(row, 0, kRows - 1);
  cur_col_ = std::clamp(col, 0, kCols - 1);
  put(text);
  if (terminal_) draw_cursor();
  if (dumb_) to_plain_lines(col, text);
  to_transcript(col, text);
}

void Console::wait_key(std::string_view prompt) {
  discard_typeahead();
  line(prompt);
  next_key();
  end_plain_line("");
}

std::string Console::input_char(int row, int col, const std::string& value,
                                const std::string& at_end) {
  const int field_row = std::clamp(row, 0, kRows - 1);
  const int field_col = std::clamp(col, 0, kCols - 1);
  auto show = [&](const std::string& c) {
    cur_row_ = field_row;
    cur_col_ = field_col;
    screen_[static_cast<std::size_t>(field_row)][static_cast<std::size_t>(field_col)] = c;
    if (terminal_) {
      draw_row(field_row);
      draw_cursor();
    }
  };
  discard_typeahead();
  show(value);
  if (dumb_) plain_field(field_col);
  std::string answer;
  for (;;) {
    const std::string key = next_key();
    if (key.empty()) {
      show(at_end);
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
    show(key);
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

void Console::set_keys(KeySource keys) { keys_ = std::move(keys); }

void Console::set_terminal(bool drawn) {
  if (!drawn) {
    pending_.clear();
    leave_key_mode();
    dumb_ = false;
    line_open_ = false;
  }
  terminal_ = drawn;
  g_term.drawing = drawn;
  if (drawn) {
    if (display_fd_ < 0) display_fd_ = STDOUT_FILENO;
    g_term.display = display_fd_;
    dumb_ = false;
    measure_window();
  }
}

void Console::set_transcript(std::FILE* out) { transcript_ = out; }

std::string Console::row_text(int row) const {
  std::string text;
  for (const std::string& cell : screen_.at(static_cast<std::size_t>(row))) text += cell;
  return text;
}

void Console::restore_terminal() {
  end_plain_line("");
  update_terminal();
  if (terminal_ && drawn_) {
    HeldSignals held(HeldSignals::kStop);
    // Leave the shell's prompt on the row below the cursor, screen kept.
    if (in_front()) {
      write_display("\r\n");
      drawn_ = false;
    }
  }
  leave_key_mode();
  g_term.shown_size = 0;  // the shell's prompt follows: nothing to draw over it
  flush_transcript();
}

// Keys typed before a prompt is shown (during the work, or the rest of a
// paste) must not answer it. Standard input that is not a terminal is a
// script of keys and keeps every one.
void Console::discard_typeahead() {
  if (keys_ || !::isatty(STDIN_FILENO)) return;
  HeldSignals held(HeldSignals::kStop);
  if (in_front()) ::tcflush(STDIN_FILENO, TCIFLUSH);
  pushed_ = -1;
}

// One key: its bytes, or "" at the end of input.
std::string Console::next_key() {
  update_terminal();
  flush_transcript();
  const int first = next_byte(false);
  if (first < 0) return {};
  std::string key(1, static_cast<char>(first));
  if (first == kEscape) {
    take_escape_rest(key);
  } else {
    take_character_rest(key);
  }
  return key;
}

// The next byte of input, or -1 at the end of input. For the rest of a key
// on a terminal, -1 also when nothing follows within a moment.
int Console::next_byte(bool rest_of_key) {
  if (pushed_ >= 0) {
    const int byte = pushed_;
    pushed_ = -1;
    return byte;
  }
  if (keys_) return keys_();
  if (::isatty(STDIN_FILENO)) return read_terminal_byte(rest_of_key ? kRestOfKeyMs : -1);
  return read_byte(STDIN_FILENO);
}

// A byte from the terminal, waiting at most timeout_ms (-1: without limit).
// While it waits, the screen is drawn anew when the window changes size or
// the program is in front again. In the background it reads nothing: it
// stops until it is in front (the rest of a key counts as not coming).
int Console::read_terminal_byte(int timeout_ms) {
  install_handlers();
  for (;;) {
    if (!in_front()) {
      note_background();
      if (timeout_ms >= 0) return -1;
      wait_for_front();
      continue;
    }
    enter_key_mode();
    if (g_term.redraw || g_term.back) update_terminal();
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {g_term.wake[0], POLLIN, 0}};
    const int ready = ::poll(waits, g_term.wake[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (ready == 0) return -1;
    if (waits[0].revents != 0) return read_byte(STDIN_FILENO);
    drain_wake_pipe();  // the redraw itself follows at the top of the loop
  }
}

// The rest of a key that began with Escape: a CSI sequence (ESC [ parameters
// final byte; also ESC [ [ A of the Linux console's F1), an SS3 sequence
// (ESC O and one byte), or Alt with a key (ESC and that key, which may itself
// be Escape or begin with it).
void Console::take_escape_rest(std::string& key) {
  auto take = [&]() {
    const int byte = next_byte(true);
    if (byte >= 0) key += static_cast<char>(byte);
    return byte;
  };
  int second = take();
  while (second == kEscape) second = take();
  if (second < 0) return;  // Escape alone
  if (second == '[') {
    int byte = take();
    if (byte == '[') {
      take();
      return;
    }
    // Parameter and intermediate bytes (20-3F) up to the final byte (40-7E).
    while (byte >= 0x20 && byte <= 0x3f) byte = take();
    if (byte >= 0 && (byte < 0x20 || byte > 0x7e)) {
      key.pop_back();  // not part of the sequence: the next key's
      pushed_ = byte;
    }
    return;
  }
  if (second == 'O') {
    take();
    return;
  }
  take_character_rest(key);
}

// The continuation bytes of a UTF-8 character whose lead byte is the key's
// last byte. A byte that does not continue it begins the next key.
void Console::take_character_rest(std::string& key) {
  for (int n = utf8_length(key.back()) - 1; n > 0; --n) {
    const int byte = next_byte(true);
    if (byte < 0) return;
    if (!utf8_continuation(static_cast<char>(byte))) {
      pushed_ = byte;
      return;
    }
    key += static_cast<char>(byte);
  }
}

void Console::measure_window() {
  winsize ws{};
  if (::ioctl(display_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    window_rows_ = ws.ws_row;
    window_cols_ = ws.ws_col;
  } else {
    window_rows_ = kRows;
    window_cols_ = kCols;
  }
  plain_ = window_rows_ < kRows || window_cols_ < kCols;
}

void Console::draw_row(int row) {
  if (plain_) {
    dirty_ = true;
    return;
  }
  append_row(pending_, screen_[static_cast<std::size_t>(row)], row);
  drawn_ = true;
}

void Console::draw_all() {
  for (int r = 0; r < kRows; ++r) draw_row(r);
}

void Console::draw_cursor() {
  if (plain_) {
    dirty_ = true;
    return;
  }
  move_to(pending_, cur_row_, std::min(cur_col_, kCols - 1));
}

// The whole screen, replacing whatever the terminal shows.
void Console::draw_whole_screen() {
  pending_ = whole_screen();
  dirty_ = false;
  drawn_ = true;
}

// The bytes that draw the whole screen model, replacing whatever the
// terminal shows.
std::string Console::whole_screen() const {
  if (plain_) return plain_screen();
  std::string out(kClearScreen);
  for (int r = 0; r < kRows; ++r) append_row(out, screen_[static_cast<std::size_t>(r)], r);
  move_to(out, cur_row_, std::min(cur_col_, kCols - 1));
  return out;
}

// The screen as the terminal shows it now, kept for the handler that draws
// it again when the program goes on after a stop. Called with going on held.
void Console::keep_shown() {
  g_term.shown_size = 0;
  if (!terminal_) return;
  g_term.shown_window.ws_row = static_cast<unsigned short>(window_rows_);
  g_term.shown_window.ws_col = static_cast<unsigned short>(window_cols_);
  const std::string shown = whole_screen();
  if (shown.size() > sizeof g_term.shown) return;
  std::memcpy(g_term.shown, shown.data(), shown.size());
  g_term.shown_size = static_cast<std::sig_atomic_t>(shown.size());
}

// Keeps the errno of the first write to standard output that failed.
void Console::note_output(int errnum) {
  if (output_error_ == 0) output_error_ = errnum;
}

// Writes to the display; a failure counts when the display is standard
// output (a pipe of plain lines, or the terminal itself).
void Console::write_display(std::string_view bytes) {
  const int failed = write_terminal(bytes);
  if (display_fd_ == STDOUT_FILENO) note_output(failed);
}

void Console::flush_transcript() {
  if (!transcript_) return;
  if (std::fflush(transcript_) != 0) note_output(errno);
}

// The screen model as plain lines for a window smaller than the screen: the
// rows from the first that holds text down to the last that holds text or
// the cursor, each written whole from column 0 and wrapped by the terminal.
// Blank rows between texts become one empty line, or none when the window is
// too low for them. The cursor ends where it stands in the model, which for
// a prompt is behind the prompt on the last line.
std::string Console::plain_screen() const {
  struct Line {
    std::string text;
    int cells;
    bool cursor;
  };
  std::vector<Line> lines;
  for (int r = 0; r < kRows; ++r) {
    const Row& row = screen_[static_cast<std::size_t>(r)];
    const bool cursor = r == cur_row_;
    const int cells = cursor ? std::max(used_cells(row), cur_col_) : used_cells(row);
    if (cells == 0 && !cursor) {
      if (!lines.empty() && lines.back().cells > 0) lines.push_back({"", 0, false});
      continue;
    }
    std::string text;
    for (int c = 0; c < cells; ++c) text += row[static_cast<std::size_t>(c)];
    lines.push_back({std::move(text), cells, cursor});
  }
  while (!lines.empty() && lines.back().cells == 0 && !lines.back().cursor) lines.pop_back();

  const int cols = window_cols_;
  auto height = [&](const Line& l) { return std::max(1, (l.cells + cols - 1) / cols); };
  int total = 0;
  for (const Line& l : lines) total += height(l);
  // A cursor behind a last line that fills its rows needs a row of its own.
  if (!lines.empty() && lines.back().cursor) {
    total += std::max(0, cur_col_ / cols + 1 - height(lines.back()));
  }
  if (total > window_rows_) {
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const Line& l) { return l.cells == 0 && !l.cursor; }),
                lines.end());
  }

  std::string out(kClearScreen);
  int at = 0;          // physical row of the line being written, from the first
  int cursor_at = 0;   // physical row of the cursor
  int end_row = 0;     // physical row where the writing ends
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (i > 0) out += "\r\n";
    out += l.text;
    if (l.cursor) cursor_at = at + cur_col_ / cols;
    end_row = at + std::max(0, (l.cells - 1) / cols);
    at += height(l);
  }
  if (cursor_at > end_row) {
    for (int i = end_row; i < cursor_at; ++i) out += "\r\n";
  } else if (cursor_at < end_row) {
    out += csi(static_cast<unsigned long>(end_row - cursor_at), 'A');
  }
  out += "\r";
  if (cur_col_ % cols > 0) out += csi(static_cast<unsigned long>(cur_col_ % cols), 'C');
  return out;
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
  if (!terminal_ && !dumb_) {
    pending_.clear();
    if (g_term.redraw || g_term.back) {
      g_term.redraw = 0;
      g_term.back = 0;
      drain_wake_pipe();
    }
    return;
  }
  HeldSignals held(HeldSignals::kStop);
  if (!in_front()) {
    note_background();
    if (terminal_) pending_.clear();
    return;
  }
  const bool back = g_term.back;
  const bool redraw = g_term.redraw || back;
  if (redraw) {
    g_term.redraw = 0;
    g_term.back = 0;
    drain_wake_pipe();
  }
  std::string again;  // plain lines: the open line once more, after the shell's
  if (terminal_) {
    if (redraw) {
      measure_window();
      draw_whole_screen();
    } else if (plain_ && dirty_) {
      draw_whole_screen();
    }
  } else if (back && !written_open_.empty()) {
    again = "\r" + written_open_;
  }
  if (pending_.empty() && again.empty()) return;
  // Keys typed while the program works must not echo over the screen.
  if (::isatty(STDIN_FILENO)) enter_key_mode();
  if (!again.empty()) write_display(again);
  write_display(pending_);
  keep_shown();
  if (dumb_) {
    const std::size_t nl = pending_.rfind('\n');
    written_open_ = nl == std::string::npos ? written_open_ + pending_ : pending_.substr(nl + 1);
  }
  pending_.clear();
}

// Plain lines on a terminal that cannot place its cursor (TERM=dumb): each
// text on a line of its own from its column, the line break held back until
// the next text or the key, so that the cursor waits behind a prompt.
void Console::to_plain_lines(int col, std::string_view text) {
  if (line_open_) pending_ += '\n';
  pending_.append(static_cast<std::size_t>(std::max(col, 0)), ' ');
  pending_ += text;
  int cells = 0;
  for (std::size_t i = 0; i < text.size(); i += utf8_char_size(text, i)) ++cells;
  open_cells_ = std::max(col, 0) + cells;
  line_open_ = true;
}

// Plain lines: the cursor goes to the input field's column, on the open line
// when the field lies behind its text.
void Console::plain_field(int col) {
  if (line_open_ && col >= open_cells_) {
    pending_.append(static_cast<std::size_t>(col - open_cells_), ' ');
  } else {
    if (line_open_) pending_ += '\n';
    pending_.append(static_cast<std::size_t>(col), ' ');
  }
  open_cells_ = col;
  line_open_ = true;
}

// Plain lines: after the key, what the key put at the cursor (the field's
// answer) and the line break, written at once.
void Console::end_plain_line(std::string_view shown) {
  if (!dumb_ || !line_open_) return;
  pending_ += shown;
  pending_ += '\n';
  line_open_ = false;
  open_cells_ = 0;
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

void install_signal_handlers() { install_handlers(); }

}  // namespace w2d
