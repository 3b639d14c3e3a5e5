// Runs the built program on a pseudo-terminal as an interactive shell would:
// a "shell" process leads a new session with the terminal as its controlling
// terminal and starts the program in a process group of its own in front.
// So Ctrl-Z really stops the program (a stop in an orphaned process group
// would be dropped by the kernel), and the shell takes the terminal back
// while it is stopped and hands it over again on "fg".
//
// The test plays the user: it reads what the program writes into a
// ScreenEmulator, types keys, changes the window size, and at the end reads
// the terminal as the shell would to learn what the program left unread.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/screen_emulator.h"

namespace w2d::test {

class PtyShell {
 public:
  // Starts the program in the current folder in a window of rows x cols.
  PtyShell(int rows, int cols);
  ~PtyShell();
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

  // Reads the program's output into the screen until `done` holds. False
  // when it does not within a generous time, or the program ended first.
  // `fresh` asks for output that came after the last keys sent.
  bool wait_for(const std::function<bool()>& done, bool fresh = true);
  void send(std::string_view keys);
  // A new window size (the kernel tells the program with SIGWINCH).
  void resize(int rows, int cols);

  // The shell's reports: the program stopped, or ended (exit status, or
  // 128 + signal).
  bool wait_stopped();
  void fg();  // the shell's "fg": terminal to the program, SIGCONT
  bool running();
  int wait_exit();

  // The terminal's settings as the program's terminal has them now.
  termios settings() const;
  const termios& settings_at_start() const { return start_settings_; }
  // After the end: what the shell reads from the terminal before a line the
  // test types now ("" when nothing was left unread).
  std::string left_unread();

  const ScreenEmulator& screen() const { return screen_; }
  pid_t program() const { return program_; }

 private:
  bool read_report(int timeout_ms);
  void pump(int timeout_ms);

  int master_ = -1, slave_ = -1;
  int to_shell_ = -1, from_shell_ = -1;
  pid_t shell_ = -1, program_ = -1;
  termios start_settings_{};
  ScreenEmulator screen_;
  bool fresh_output_ = false;
  bool stopped_ = false, exited_ = false;
  int exit_status_ = -1;
};

// Describes how two terminal settings differ ("" when they are the same).
std::string settings_difference(const termios& a, const termios& b);

}  // namespace w2d::test
