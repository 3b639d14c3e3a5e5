// The pseudo-terminal, the shell process and the program it runs.
#include "app/pty_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace w2d::test {

namespace {

// Far longer than any step takes, also in a sanitizer build on a busy machine.
constexpr std::chrono::seconds kPatience{60};

// Loops until every byte is written, resuming after a partial write and retrying on EINTR; any
// other error ends it silently, so callers cannot tell that bytes were dropped.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Reports of the shell to the test: 'P' and the program's process id once it
// runs, 'S' when the program stopped, 'C' when a command is done, 'X' and its
// status when it ended.
void report(int fd, char what, int value) {
  // One letter followed by the raw bytes of the int in host order; read_command and
  // PtyShell::read_report read this same 1 + sizeof(int) layout, so 5 bytes where int has 4.
  char msg[1 + sizeof value];
  msg[0] = what;
  std::memcpy(msg + 1, &value, sizeof value);
  write_all(fd, std::string_view(msg, sizeof msg));
}

// "kill -N %1\n", without the library (the shell is a forked copy).
std::size_t format_kill(int sig, char* out) {
  // Digits come out least significant first into `digits` and are copied back reversed, so sig 15
  // gives "51" and then "kill -15 %1\n"; callers pass a 32-byte buffer, enough for the 6 + 10 + 4
  // bytes of any non-negative int.
  const char head[] = "kill -";
  std::size_t n = 0;
  for (const char* c = head; *c != '\0'; ++c) out[n++] = *c;
  char digits[12];
  std::size_t d = 0;
  do {
    digits[d++] = static_cast<char>('0' + sig % 10);
    sig /= 10;
  } while (sig > 0);
  while (d > 0) out[n++] = digits[--d];
  for (const char* c = " %1\n"; *c != '\0'; ++c) out[n++] = *c;
  return n;
}

// Reads one command (a letter and a number) from the test; false at the end.
bool read_command(int fd, char* what, int* value) {
  // A pipe read may return fewer bytes, so it loops until the whole message arrived; end of file
  // (the test closed its end) or an error returns false.
  char msg[1 + sizeof(int)];
  std::size_t got = 0;
  while (got < sizeof msg) {
    const ssize_t n = ::read(fd, msg + got, sizeof msg - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  *what = msg[0];
  std::memcpy(value, msg + 1, sizeof(int));
  return true;
}

// The shell, in the forked copy of the test process (so only plain system
// calls here). It never returns.
[[noreturn]] void run_shell(int slave, int reports, int commands, const char* binary, char* const* env,
                            const char* output_file, int output_pipe, bool hangup_ignored) {
  // The shell never execs, so O_CLOEXEC does not help here: without this it would hold the test's
  // end of the command pipe and never see end of file when the test closes it.
  for (int fd = 3; fd < 4096; ++fd) {
    if (fd != slave && fd != reports && fd != commands && fd != output_pipe) ::close(fd);
  }
  ::setsid();
  // After setsid the shell has no controlling terminal; this makes the slave its controlling
  // terminal, or the shell exits with 126.
  if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
  // As an interactive shell: it may hand the terminal back and forth.
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);
  // Both the child and the shell put the program in its own group and in front, so whichever runs
  // first after fork, the group is in place before the shell starts waiting.
  const pid_t program = ::fork();
  if (program == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(slave, ::getpid());
    // Ignored signals stay ignored across execve, and the shell ignores the three stop signals, so
    // each of these is set back to the default before the program starts.
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGXFSZ, SIGUSR1}) {
      ::signal(sig, SIG_DFL);
    }
    // Applied after the reset above, which would otherwise undo it.
    if (hangup_ignored) ::signal(SIGHUP, SIG_IGN);
    // An ending signal that dumps core (SIGQUIT, SIGXFSZ) leaves no core file.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // A blocked signal mask also survives execve, so the program starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Standard error goes to "stderr.out" in the current folder; when that open fails, the dup2
    // below falls back to the terminal.
    const int err = ::open("stderr.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Output choice: a named file wins over the pipe, and the pipe wins over the terminal; a
    // failed file open leaves -1, and the dup2 then falls back to the slave.
    int out = slave;
    if (output_pipe >= 0) out = output_pipe;
    if (output_file[0] != '\0') out = ::open(output_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(slave, 0);
    ::dup2(out >= 0 ? out : slave, 1);
    ::dup2(err >= 0 ? err : slave, 2);
    // 0 to 2 now hold the copies, so every higher descriptor, including the slave and the pipe, is
    // closed before exec.
    for (int fd = 3; fd < 4096; ++fd) ::close(fd);
    char* const argv[] = {const_cast<char*>(binary), nullptr};
    ::execve(binary, argv, env);
    ::_exit(127);
  }
  if (program < 0) ::_exit(126);
  // The shell drops its copy of the pipe's writing end, so the test sees end of file once the
  // program's own copies are closed.
  if (output_pipe >= 0) ::close(output_pipe);
  ::setpgid(program, program);
  ::tcsetpgrp(slave, program);
  report(reports, 'P', program);
  bool in_front = true;  // the program has the terminal
  bool stopped = false;
  for (;;) {
    int status = 0;
    // WNOHANG with a 10 ms poll on the command pipe below lets one loop notice stops, ends and
    // commands without blocking on any of them; WUNTRACED reports stops.
    const pid_t got = ::waitpid(program, &status, WUNTRACED | WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    if (got == program && WIFSTOPPED(status)) {
      // The shell is a background process here, and tcsetpgrp from the background raises SIGTTOU;
      // that is why the shell ignores it.
      if (in_front) ::tcsetpgrp(slave, ::getpgrp());
      in_front = false;
      stopped = true;
      write_all(slave, PtyShell::kStoppedText);
      report(reports, 'S', 0);
      continue;
    }
    // Not a stop: either the program ended, or waitpid failed for another reason than EINTR, which
    // is reported as code -1.
    if (got != 0) {
      int code = -1;
      if (got == program && WIFEXITED(status)) code = WEXITSTATUS(status);
      // A program killed by SIGTERM (15) reports 143.
      if (got == program && WIFSIGNALED(status)) code = 128 + WTERMSIG(status);
      if (in_front) ::tcsetpgrp(slave, ::getpgrp());
      write_all(slave, PtyShell::kEndedText);
      // The shell exits right after 'X', which closes the report pipe; read_report then sees end
      // of file.
      report(reports, 'X', code);
      ::_exit(0);
    }
    pollfd wait{commands, POLLIN, 0};
    if (::poll(&wait, 1, 10) <= 0) continue;
    char what = 0;
    int value = 0;
    // False once the test closed the command pipe, as the destructor does: the program's whole
    // group is killed and the shell leaves.
    if (!read_command(commands, &what, &value)) {
      ::kill(-program, SIGKILL);
      ::_exit(1);
    }
    if (what == 'f') {
      write_all(slave, PtyShell::kFgText);
      ::tcsetpgrp(slave, program);
      in_front = true;
      // A running program gets no SIGCONT on "fg", only the terminal.
      if (stopped) ::kill(-program, SIGCONT);
    } else if (what == 'b') {
      write_all(slave, PtyShell::kBgText);
      if (stopped) ::kill(-program, SIGCONT);
    } else if (what == 'k') {
      char text[32];
      // The command text is echoed first, then the signal goes out, and a stopped program is
      // continued so that it can act on the signal.
      write_all(slave, std::string_view(text, format_kill(value, text)));
      ::kill(-program, value);
      if (stopped) ::kill(-program, SIGCONT);
    }
    // Every command, including an unknown letter, clears the stop and answers 'C';
    // PtyShell::command waits for that 'C'.
    stopped = false;
    report(reports, 'C', 0);
  }
}

}  // namespace

const char PtyShell::kStoppedText[] = "\n[1]+  Stopped                 wos2dbf\n$ ";
const char PtyShell::kFgText[] = "fg\nwos2dbf\n";
const char PtyShell::kBgText[] = "bg\n[1]+ wos2dbf &\n$ ";
const char PtyShell::kEndedText[] = "$ ";

// The same bytes the shell writes for a 'k' command, so tests can look for them in output().
std::string PtyShell::kill_text(int sig) {
  char text[32];
  return std::string(text, format_kill(sig, text));
}

namespace {

// Appends a note for each differing flag word, each differing c_cc entry and the speeds; true only
// when nothing was appended.
bool same(const termios& a, const termios& b, std::string& diff) {
  auto flag = [&](const char* name, tcflag_t x, tcflag_t y) {
    if (x != y) diff += std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y) + "; ";
  };
  flag("c_iflag", a.c_iflag, b.c_iflag);
  flag("c_oflag", a.c_oflag, b.c_oflag);
  flag("c_cflag", a.c_cflag, b.c_cflag);
  flag("c_lflag", a.c_lflag, b.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) diff += "c_cc[" + std::to_string(i) + "] differs; ";
  }
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) diff += "speed; ";
  return diff.empty();
}

}  // namespace

std::string settings_difference(const termios& a, const termios& b) {
  std::string diff;
  same(a, b, diff);
  return diff;
}

// Order: terminal, window size, recorded start settings, pipes, environment, fork, then wait for
// the 'P' report; the program never sees a size other than rows x cols.
PtyShell::PtyShell(int rows, int cols, const Launch& launch) : screen_(rows, cols) {
  // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname");
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("cannot open the terminal");
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
  ::tcgetattr(slave_, &start_settings_);

  // to_shell carries the test's commands, from_shell the shell's reports.
  int to_shell[2], from_shell[2];
  if (::pipe2(to_shell, O_CLOEXEC) != 0 || ::pipe2(from_shell, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // The program's environment: this one, with a terminal type that draws.
  std::vector<std::string> env_text;
  // Every TERM= entry is dropped and exactly one, from Launch, is added.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TERM=", 5) != 0) env_text.emplace_back(*e);
  }
  env_text.emplace_back("TERM=" + launch.term);
  std::vector<char*> env;
  // The pointers point into env_text, which must stay unchanged until the fork, where the child
  // gets its own copy.
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  int output[2] = {-1, -1};
  // Without output_pipe both ends stay -1, and run_shell gets -1 for the pipe.
  if (launch.output_pipe && ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  shell_ = ::fork();
  if (shell_ == 0) {
    run_shell(slave_, from_shell[1], to_shell[0], WOS2DBF_BINARY, env.data(), launch.output_file.c_str(), output[1],
              launch.hangup_ignored);
  }
  ::close(to_shell[0]);
  ::close(from_shell[1]);
  // The test closes the ends only the shell uses, so that end of file on each pipe reaches its
  // reader.
  if (output[1] >= 0) ::close(output[1]);
  pipe_ = output[0];
  to_shell_ = to_shell[1];
  from_shell_ = from_shell[0];
  if (shell_ < 0) throw std::runtime_error("fork");
  // Reads reports until 'P' sets program_, the shell is gone, or a 60 s poll finds nothing.
  while (program_ < 0 && !exited_ && read_report(static_cast<int>(kPatience.count()) * 1000)) {
  }
  if (program_ < 0) throw std::runtime_error("the program did not start");
}

PtyShell::~PtyShell() {
  // Kills the program's whole group first; closing the command pipe then makes the shell kill the
  // group too and exit, so the waitpid below returns.
  if (!exited_ && program_ > 0) ::kill(-program_, SIGKILL);
  if (shell_ > 0) {
    if (to_shell_ >= 0) ::close(to_shell_);
    // Set to -1 so that the closing loop below does not close it a second time.
    to_shell_ = -1;
    int status = 0;
    ::waitpid(shell_, &status, 0);
  }
  for (int fd : {master_, slave_, to_shell_, from_shell_, pipe_}) {
    if (fd >= 0) ::close(fd);
  }
}

// False on timeout, or at end of file, which means the shell's process is gone; a report with an
// unknown letter is still read and returns true.
bool PtyShell::read_report(int timeout_ms) {
  pollfd p{from_shell_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char msg[1 + sizeof(int)];
  std::size_t got = 0;
  while (got < sizeof msg) {
    const ssize_t n = ::read(from_shell_, msg + got, sizeof msg - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      exited_ = true;  // the shell is gone
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  int value = 0;
  std::memcpy(&value, msg + 1, sizeof value);
  if (msg[0] == 'P') program_ = value;
  if (msg[0] == 'S') stopped_ = true;
  if (msg[0] == 'C') done_ = true;
  if (msg[0] == 'X') {
    exited_ = true;
    exit_status_ = value;
  }
  return true;
}

// One poll round: at most one read of 4096 bytes from the terminal and one from the pipe. Terminal
// bytes go to both the screen and output_, pipe bytes only to piped_.
void PtyShell::pump(int timeout_ms) {
  pollfd p[2] = {{master_, POLLIN, 0}, {pipe_, POLLIN, 0}};
  if (::poll(p, pipe_ >= 0 ? 2 : 1, timeout_ms) <= 0) return;
  char buf[4096];
  if (p[0].revents != 0) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      screen_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
      output_.append(buf, static_cast<std::size_t>(n));
      fresh_output_ = true;
    }
  }
  if (pipe_ >= 0 && p[1].revents != 0) {
    const ssize_t n = ::read(pipe_, buf, sizeof buf);
    if (n > 0) {
      piped_.append(buf, static_cast<std::size_t>(n));
      fresh_output_ = true;
    } else if (n == 0) {
      ::close(pipe_);  // the program ended
      // Once -1, wait_exit and wait_until take the pipe as done.
      pipe_ = -1;
    }
  }
}

// Once the shell reported the end, it gets a single last non-blocking pump and check, so it
// returns false when the program ended before `done` held, even with time left.
bool PtyShell::wait_for(const std::function<bool()>& done, bool fresh) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if ((!fresh || fresh_output_) && done()) return true;
    if (exited_) {
      pump(0);  // what it wrote before it ended
      return (!fresh || fresh_output_) && done();
    }
    pump(20);
    // Drains every report already there without waiting.
    while (read_report(0)) {
    }
  }
  return false;
}

// Unlike wait_for, it keeps going after the end until the terminal has nothing pending and the
// pipe is closed, then checks one last time.
bool PtyShell::wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    pump(exited_ ? 0 : 20);
    while (read_report(0)) {
    }
    if (exited_) {
      // What it and the shell wrote before the end; nothing more will come.
      pollfd p{master_, POLLIN, 0};
      if (pipe_ < 0 && ::poll(&p, 1, 0) <= 0) return done();
    }
  }
  return false;
}

void PtyShell::send(std::string_view keys) {
  // Cleared, so wait_for with `fresh` waits for output that answers these keys.
  fresh_output_ = false;
  write_all(master_, keys);
}

// TIOCSWINSZ on the master makes the kernel send SIGWINCH to the group in front; the emulator is
// resized to match.
void PtyShell::resize(int rows, int cols) {
  fresh_output_ = false;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
  screen_.resize(rows, cols);
}

bool PtyShell::wait_stopped() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // The terminal keeps being read while waiting for the report; the last pump(0) picks up the
  // shell's stop text.
  while (!stopped_ && !exited_ && std::chrono::steady_clock::now() < deadline) {
    pump(0);
    read_report(20);
  }
  pump(0);
  return stopped_;
}

void PtyShell::command(char what, int value) {
  // Cleared before sending, as the shell clears its own stop on every command; the loop then waits
  // for the shell's 'C'.
  stopped_ = false;
  fresh_output_ = false;
  done_ = false;
  char msg[1 + sizeof value];
  msg[0] = what;
  std::memcpy(msg + 1, &value, sizeof value);
  write_all(to_shell_, std::string_view(msg, sizeof msg));
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done_ && !exited_ && std::chrono::steady_clock::now() < deadline) {
    pump(0);
    read_report(20);
  }
}

void PtyShell::fg() { command('f', 0); }
void PtyShell::bg() { command('b', 0); }
void PtyShell::kill_job(int sig) { command('k', sig); }

// Drains any reports already there, without waiting.
bool PtyShell::running() {
  while (read_report(0)) {
  }
  return !exited_;
}

// -1 when no 'X' came within the time. After the 'X' it keeps reading, under the same deadline,
// until the output ends with the shell's prompt and the pipe is closed.
int PtyShell::wait_exit() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!exited_ && std::chrono::steady_clock::now() < deadline) {
    pump(0);
    read_report(20);
  }
  // Everything up to the shell's text after the end, and the pipe of the
  // program's standard output up to its end.
  auto ended_text_read = [&] {
    // sizeof counts the terminating null, so "$ " gives n = 2.
    const std::size_t n = sizeof kEndedText - 1;
    return output_.size() >= n && output_.compare(output_.size() - n, n, kEndedText) == 0;
  };
  while (exited_ && (!ended_text_read() || pipe_ >= 0) && std::chrono::steady_clock::now() < deadline) {
    pump(20);
  }
  return exit_status_;
}

// In /proc/<pid>/stat the state follows ") " after the command's name; rfind finds the last ')'
// even when the name itself holds one. '?' when the file is gone or too short.
char PtyShell::program_state() const {
  const std::string path = "/proc/" + std::to_string(program_) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '?';
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return '?';
  const std::string stat(buf, static_cast<std::size_t>(n));
  const std::size_t paren = stat.rfind(')');  // after the command's name
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

termios PtyShell::settings() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t;
}

void PtyShell::take_settings_back() { ::tcsetattr(slave_, TCSANOW, &start_settings_); }

std::string PtyShell::left_unread() {
  // Typed as input; one read of the slave then returns what was pending before it, with the
  // trailing "#\n" stripped.
  write_all(master_, "#\n");
  pollfd p{slave_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(kPatience.count()) * 1000) <= 0) return "(nothing to read)";
  char buf[256];
  const ssize_t n = ::read(slave_, buf, sizeof buf);
  if (n <= 0) return "(read failed)";
  std::string line(buf, static_cast<std::size_t>(n));
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "#\n") == 0) line.resize(line.size() - 2);
  return line;
}

}  // namespace w2d::test
