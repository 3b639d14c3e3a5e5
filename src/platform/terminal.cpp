// The terminal under job control: the state the signal handlers share with
// the console, the handlers, key mode, and the reads of standard input that
// wait for the front.
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/fd.h"

namespace w2d::terminal {

namespace {

// What the signal handlers need: the terminal's own settings and the key
// mode (no echo, no line buffering; signal keys such as Ctrl-C and Ctrl-Z
// still work), whether the console wants key mode and whether the terminal
// has it now, where the screen is drawn, the screen as last drawn (to draw
// it again the moment the program goes on in front), and a pipe that wakes
// the key wait when the screen is to be drawn again. In the background the
// shell owns the terminal and its settings; changing them from there would
// stop the program (SIGTTOU), and drawing would write over the shell.
//
// It is global because a signal handler can reach nothing else: it is given
// only the signal. Its flags are volatile sig_atomic_t; the settings and the
// screen as last drawn change only while the handlers that read them are
// held (HeldSignals).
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

}  // namespace

// Everything below up to the handlers' installation runs in signal handlers
// too and uses only async-signal-safe calls.

bool in_front() {
  const pid_t front = ::tcgetpgrp(STDIN_FILENO);
  return front < 0 || front == ::getpgrp();
}

namespace {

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
  if (g_term.key_mode && !g_term.applied && ::tcsetattr(STDIN_FILENO, TCSANOW, &g_term.keys) == 0) {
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
  if ((sig == SIGPIPE || sig == SIGXFSZ) && info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid()) {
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

// Whether `sig` has its default action now. Before the handlers are in
// place that is the action the program was started with: a signal its caller
// ignores (nohup, "trap '' HUP") stays ignored, and one that a runtime took
// over before main (a sanitizer's crash report) stays with it.
bool default_action(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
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

// One byte from a descriptor; -1 at the end of input or on a read error.
int read_byte(int fd) {
  char c = 0;
  std::size_t got = 0;
  if (posix::read_some(fd, &c, 1, got) != 0 || got == 0) return -1;
  return static_cast<unsigned char>(c);
}

}  // namespace

HeldSignals::HeldSignals(Which which) {
  sigset_t held = handled_signals();
  if (which == kStop) {
    sigemptyset(&held);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGCONT);
  }
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

HeldSignals::~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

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

void set_display(int fd) { g_term.display = fd; }

void set_drawing(bool on) { g_term.drawing = on; }

void discard_typeahead() {
  HeldSignals held(HeldSignals::kStop);
  if (in_front()) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

Redraw take_redraw() {
  const bool back = g_term.back;
  const bool anew = g_term.redraw || back;
  if (anew) {
    g_term.redraw = 0;
    g_term.back = 0;
    drain_wake_pipe();
  }
  return {anew, back};
}

void forget_redraw() {
  if (g_term.redraw || g_term.back) {
    g_term.redraw = 0;
    g_term.back = 0;
    drain_wake_pipe();
  }
}

void keep_shown(std::string_view bytes, int rows, int cols) {
  g_term.shown_size = 0;
  g_term.shown_window.ws_row = static_cast<unsigned short>(rows);
  g_term.shown_window.ws_col = static_cast<unsigned short>(cols);
  if (bytes.size() > sizeof g_term.shown) return;
  std::memcpy(g_term.shown, bytes.data(), bytes.size());
  g_term.shown_size = static_cast<std::sig_atomic_t>(bytes.size());
}

void forget_shown() { g_term.shown_size = 0; }

int write_display(std::string_view bytes) { return posix::write_all(g_term.display, bytes); }

int read_input_byte(int timeout_ms, const std::function<void()>& draw_again) {
  if (!::isatty(STDIN_FILENO)) return read_byte(STDIN_FILENO);
  install_handlers();
  for (;;) {
    if (!in_front()) {
      note_background();
      if (timeout_ms >= 0) return -1;
      wait_for_front();
      continue;
    }
    enter_key_mode();
    if (g_term.redraw || g_term.back) draw_again();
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

}  // namespace w2d::terminal
