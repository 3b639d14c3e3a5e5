// Runs the built program on a pseudo-terminal as an interactive shell would:
// a "shell" process leads a new session with the terminal as its controlling
// terminal and starts the program in a process group of its own in front.
// So Ctrl-Z really stops the program (a stop in an orphaned process group
// would be dropped by the kernel), and the shell takes the terminal back
// while it is stopped and hands it over again on "fg". Its job control is
// bash's: "bg" continues the program and keeps the terminal; "fg" hands the
// terminal over and continues a stopped program, but sends a running one no
// SIGCONT; "kill" sends the signal and then SIGCONT to a stopped program.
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

// How the shell starts the program: its terminal type, where its standard
// output goes: the terminal; a file in the current folder, as
// "wos2dbf > out.txt"; or a pipe that the test reads, as "wos2dbf | cat";
// and whether it ignores SIGHUP, as "trap '' HUP; exec wos2dbf" or nohup.
struct Launch {
  std::string term = "xterm";
  std::string output_file;  // "" for none
  bool output_pipe = false;
  bool hangup_ignored = false;
};

class PtyShell {
 public:
  // What the shell writes to the terminal (with "\n", as it writes them):
  // when the program stopped, on "fg", on "bg", on "kill -SIG", and when the
  // program ended.
  static const char kStoppedText[];
  static const char kFgText[];
  static const char kBgText[];
  static std::string kill_text(int sig);
  static const char kEndedText[];

  // Starts the program in the current folder in a window of rows x cols.
  PtyShell(int rows, int cols, const Launch& launch = {});
  ~PtyShell();
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

  // Reads the program's output into the screen until `done` holds. False
  // when it does not within a generous time, or the program ended first.
  // `fresh` asks for output that came after the last keys sent.
  bool wait_for(const std::function<bool()>& done, bool fresh = true);
  // Reads output and the shell's reports until `done` holds (also after the
  // program ended); false when it does not within a generous time.
  bool wait_until(const std::function<bool()>& done);
  void send(std::string_view keys);
  // A new window size (the kernel tells the program with SIGWINCH).
  void resize(int rows, int cols);

  // The shell's reports: the program stopped, or ended (exit status, or
  // 128 + signal).
  bool wait_stopped();
  // The shell's job control commands; each returns once the shell did it.
  void fg();
  void bg();
  void kill_job(int sig);
  bool running();
  // The program's process state as the kernel shows it ('S' sleeping, 'R'
  // running, 'T' stopped, ...; '?' when it is gone).
  char program_state() const;
  bool stopped() const { return stopped_; }
  bool ended() const { return exited_; }
  int wait_exit();

  // Every byte the terminal received so far (the shell's and the program's).
  const std::string& output() const { return output_; }
  // Every byte the program wrote into the pipe of its standard output.
  const std::string& piped() const { return piped_; }

  // The terminal's settings as the program's terminal has them now.
  termios settings() const;
  // The shell's own settings back on the terminal, as bash sets them when a
  // job stops. The shell does this only when the test asks; it repairs
  // nothing after a program that ended.
  void take_settings_back();
  const termios& settings_at_start() const { return start_settings_; }
  // After the end: what the shell reads from the terminal before a line the
  // test types now ("" when nothing was left unread).
  std::string left_unread();

  const ScreenEmulator& screen() const { return screen_; }
  pid_t program() const { return program_; }

 private:
  bool read_report(int timeout_ms);
  void pump(int timeout_ms);
  void command(char what, int value);

  int master_ = -1, slave_ = -1;
  int to_shell_ = -1, from_shell_ = -1;
  int pipe_ = -1;  // the reading end of the program's standard output
  pid_t shell_ = -1, program_ = -1;
  termios start_settings_{};
  ScreenEmulator screen_;
  bool fresh_output_ = false;
  std::string output_, piped_;
  bool stopped_ = false, exited_ = false, done_ = false;
  int exit_status_ = -1;
};

// Describes how two terminal settings differ ("" when they are the same).
std::string settings_difference(const termios& a, const termios& b);

}  // namespace w2d::test
