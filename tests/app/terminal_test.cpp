// The built program on a pseudo-terminal, driven as a user drives it from an
// interactive shell: keys of several bytes, escape sequences, pastes, keys
// typed during the import, windows smaller and larger than 80x25, Ctrl-Z and
// fg, bg, kill of a stopped or background run, standard output redirected to
// a file, and a terminal of type "dumb". At every prompt the window must
// show every text of the screen whole and the prompt with the cursor behind
// it (at 80x25 and larger: exactly the 25 rows of the screen; on a dumb
// terminal the prompt's line); every run must leave the terminal's settings
// as they were and no key unread for the shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pty_shell.h"
#include "import/explanation.h"
#include "platform/console.h"
#include "support/programs.h"
#include "support/test_support.h"

namespace w2d {
namespace {

namespace fs = std::filesystem;
using test::PtyShell;
using test::read_file;
using test::TempDir;

const fs::path kExamples = fs::path(WOS2DBF_SOURCE_DIR) / "examples";

// A screen as the program writes it: texts at rows (each from column 0, with
// the blanks that belong to it), the prompt the cursor stands behind, and
// for the retry question what its field shows under the cursor.
struct Screen {
  std::vector<std::pair<int, std::string>> texts;
  std::string prompt;
  std::string field;  // "" when the cursor stands behind the prompt
};

const std::string kIndent(10, ' ');

// The explanation's texts stand on the rows below the first, the key prompt
// on the row after them.
Screen explanation() {
  Screen s;
  int row = 1;
  for (std::string_view text : kExplanation) {
    if (!text.empty()) s.texts.emplace_back(row, std::string(text));
    ++row;
  }
  s.texts.emplace_back(row, std::string(kExplanationPrompt));
  s.prompt = kExplanationPrompt;
  return s;
}

Screen retry_question(const std::string& field) {
  return {{{10, kIndent + " There is no file data.txt"},
           {11, kIndent + " Retry? (Y/N)  " + field}},
          kIndent + " Retry? (Y/N)  ",
          field};
}

// The closing screen; after a given-up retry question it stands over the
// question, whose last answer is `answer`.
Screen closing(const std::string& answer = "") {
  Screen s{{{3, "   The output is contained in a file \"tavlo.txt\" which can be read "},
            {4, "   into VOSViewer. "},
            {6, std::string("   VOsViewer is freely available at ") + WOS2DBF_VIEWER_URL + " . "},
            {8, "   The basemap (for all journals) can be downloaded at "},
            {9, std::string("   ") + WOS2DBF_BASEMAP_URL + " ."},
            {16, "(the diversity line of Rao.txt)"},
            {18, " (This is also written to the file 'rao.txt'.) "},
            {20, " Press any key ... > "}},
           " Press any key ... > ",
           ""};
  if (!answer.empty()) {
    s.texts.insert(s.texts.begin() + 5, {{10, kIndent + " There is no file data.txt"},
                                         {11, kIndent + " Retry? (Y/N)  " + answer}});
  }
  return s;
}

std::string rtrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The diversity line as "Rao.txt" holds it (written before the closing prompt).
std::string rao_line() {
  std::string rao = read_file("Rao.txt");
  if (rao.size() >= 2) rao = rao.substr(1, rao.size() - 2);
  return rao;
}

bool waits_at(const PtyShell& sh, const Screen& s) {
  return sh.screen().before_cursor() == s.prompt &&
         (s.field.empty() || sh.screen().at_cursor() == s.field);
}

// What the window shows while the program waits at `s`. A window of 80x25
// or more shows the screen's rows exactly; a smaller one shows every text
// whole as a line of its own, in their order, and nothing below the prompt.
void expect_shows(const PtyShell& sh, Screen s) {
  for (auto& [row, text] : s.texts) {
    if (row == 16) text = rao_line();
  }
  const test::ScreenEmulator& term = sh.screen();
  EXPECT_TRUE(term.unknown().empty()) << "sequences no terminal here knows: " << term.unknown().size();
  if (term.rows() >= Console::kRows && term.cols() >= Console::kCols) {
    for (int r = 0; r < term.rows(); ++r) {
      std::string want;
      for (const auto& [row, text] : s.texts) {
        if (row == r) want = rtrimmed(text);
      }
      EXPECT_EQ(term.row(r), want) << "row " << r;
    }
    const auto& last = s.texts.back();
    EXPECT_EQ(term.cursor_row(), last.first);
    EXPECT_EQ(term.cursor_col(), static_cast<int>(s.prompt.size()));
    return;
  }
  const std::vector<std::string> lines = term.lines();
  std::size_t next = 0;
  for (const auto& [row, text] : s.texts) {
    std::size_t at = next;
    while (at < lines.size() && lines[at] != rtrimmed(text)) ++at;
    EXPECT_LT(at, lines.size()) << "not shown whole, or out of order: \"" << text << "\"";
    if (at < lines.size()) next = at + 1;
  }
  for (std::size_t i = next; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "below the prompt";
}

// The folder the program runs in.
enum class Folder {
  kDemo,         // the demo export and base map
  kNoInput,      // the base map only
  kEarlierRun,   // the base map and the tables of an earlier run, no export
  kInputOfPipe,  // the base map, and "data.txt" a pipe that the test fills
};

// One step of a case: wait until the program waits at `at`, check what the
// window shows, then act (type keys, or more).
struct Step {
  Screen at;
  std::function<void(PtyShell&, const Screen&)> act;
};

Step press(const Screen& at, const std::string& keys,
           const std::function<void()>& before = nullptr) {
  return {at, [keys, before](PtyShell& sh, const Screen&) {
            if (before) before();
            sh.send(keys);
          }};
}

// Ctrl-Z at the prompt: the program stops with the terminal's own settings
// back; after the shell's fg it has its key mode again and draws its screen
// anew over what the shell wrote; then `keys`.
Step stop_and_go_on(const Screen& at, const std::string& keys) {
  return {at, [keys](PtyShell& sh, const Screen& s) {
            sh.send("\x1a");
            ASSERT_TRUE(sh.wait_stopped());
            EXPECT_EQ(test::settings_difference(sh.settings(), sh.settings_at_start()), "");
            sh.fg();
            ASSERT_TRUE(sh.wait_for([&] { return waits_at(sh, s); })) << "not drawn again";
            expect_shows(sh, s);
            const termios now = sh.settings();
            EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << "no key mode after fg";
            sh.send(keys);
          }};
}

// The terminal's bytes as the shell's text reaches them: each line feed
// written as carriage return and line feed (the terminal's output setting).
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Waits until the program stopped or ended and what reached the terminal
// since `mark` is at least `expected` long, or has stopped matching it (a
// program that draws shows at once); then it must be exactly `expected`.
// The shell writes after the program's last write, so the comparison takes
// in everything the program wrote while in the background.
void expect_only(PtyShell& sh, std::size_t mark, const std::string& expected) {
  auto since = [&] { return sh.output().substr(mark); };
  sh.wait_until([&] {
    const std::string got = since();
    return expected.compare(0, got.size(), got) != 0 ||
           ((sh.stopped() || sh.ended()) && got.size() >= expected.size());
  });
  EXPECT_EQ(since(), expected) << "what reached the terminal";
}

// Ctrl-Z: the program stops, and the shell's report of it is on the
// terminal, so that what comes after it can be told apart.
void stop(PtyShell& sh) {
  sh.send("\x1a");
  ASSERT_TRUE(sh.wait_stopped());
  const std::string report = shown(PtyShell::kStoppedText);
  ASSERT_TRUE(sh.wait_until([&] {
    const std::string& out = sh.output();
    return out.size() >= report.size() && out.compare(out.size() - report.size(), report.size(), report) == 0;
  }));
}

void expect_key_mode(const PtyShell& sh) {
  EXPECT_EQ(sh.settings().c_lflag & (ICANON | ECHO), 0u) << "no key mode";
}

// The shell's fg: the program draws its screen anew (for the window as it
// is now) and has its key mode.
void front_again(PtyShell& sh, const Screen& s) {
  sh.fg();
  ASSERT_TRUE(sh.wait_for([&] { return waits_at(sh, s); })) << "not drawn again";
  expect_shows(sh, s);
  expect_key_mode(sh);
}

// Ctrl-Z at the prompt, then the shell's bg: the program goes on in the
// background, draws nothing and, as a key is due, stops itself again. A
// change of window size meanwhile draws nothing either. The shell's fg
// brings it to the front: key mode, the screen drawn anew for the window as
// it is now, and one key answers.
Step background_and_back(const Screen& at, const std::string& keys, int rows = 0, int cols = 0) {
  return {at, [=](PtyShell& sh, const Screen& s) {
            stop(sh);
            if (::testing::Test::HasFatalFailure()) return;
            const std::size_t mark = sh.output().size();
            sh.bg();
            expect_only(sh, mark, shown(std::string(PtyShell::kBgText) + PtyShell::kStoppedText));
            ASSERT_TRUE(sh.stopped()) << "did not stop for the key";
            EXPECT_EQ(test::settings_difference(sh.settings(), sh.settings_at_start()), "");
            if (rows > 0) {
              sh.resize(rows, cols);
              ::kill(sh.program(), SIGWINCH);
            }
            front_again(sh, s);
            if (::testing::Test::HasFatalFailure()) return;
            sh.send(keys);
          }};
}

// Ctrl-Z, then the shell's kill of the stopped program (the signal, then
// SIGCONT): it ends by the signal, writes nothing, and leaves the terminal's
// settings as they were.
Step stop_and_kill(const Screen& at, int sig) {
  return {at, [sig](PtyShell& sh, const Screen&) {
            stop(sh);
            if (::testing::Test::HasFatalFailure()) return;
            const std::size_t mark = sh.output().size();
            sh.kill_job(sig);
            expect_only(sh, mark, shown(PtyShell::kill_text(sig) + PtyShell::kEndedText));
          }};
}

// The same after bg, when the program stopped itself for the key.
Step background_and_kill(const Screen& at, int sig) {
  return {at, [sig](PtyShell& sh, const Screen&) {
            stop(sh);
            if (::testing::Test::HasFatalFailure()) return;
            const std::size_t mark = sh.output().size();
            sh.bg();
            expect_only(sh, mark, shown(std::string(PtyShell::kBgText) + PtyShell::kStoppedText));
            const std::size_t killed = sh.output().size();
            sh.kill_job(sig);
            expect_only(sh, killed, shown(PtyShell::kill_text(sig) + PtyShell::kEndedText));
          }};
}

// A key that must answer at once, without Enter.
Step press_in_key_mode(const Screen& at, const std::string& keys) {
  return {at, [keys](PtyShell& sh, const Screen&) {
            expect_key_mode(sh);
            sh.send(keys);
          }};
}

// The window changes size at the prompt; the program draws its screen for
// the new size, then `keys`.
Step resize(const Screen& at, int rows, int cols, const std::string& keys) {
  return {at, [rows, cols, keys](PtyShell& sh, const Screen& s) {
            sh.resize(rows, cols);
            ASSERT_TRUE(sh.wait_for([&] { return waits_at(sh, s); })) << "not drawn again";
            expect_shows(sh, s);
            sh.send(keys);
          }};
}

int bytes_in(int fd) {
  int n = -1;
  ::ioctl(fd, FIONREAD, &n);
  return n;
}

void write_bytes(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The key at "Any key >", then one more key while the import runs: the
// import has begun when its input check has read the export's first byte
// from the pipe, and it waits for the rest of the export until the test
// writes it.
Step key_during_import(int* pipe_fd) {
  return {explanation(), [pipe_fd](PtyShell& sh, const Screen&) {
            const std::string text = read_file((kExamples / "data.txt").string());
            sh.send("a");
            write_bytes(*pipe_fd, text.substr(0, 1));  // read by the input check
            ASSERT_TRUE(sh.wait_for([&] { return bytes_in(*pipe_fd) == 0; }, false));
            sh.send("z");
            write_bytes(*pipe_fd, text.substr(1));
            ASSERT_TRUE(sh.wait_for([&] { return bytes_in(*pipe_fd) == 0; }, false));
            ::close(*pipe_fd);  // the end of the input
            *pipe_fd = -1;
          }};
}

// The export in two parts: the key at "Any key >" starts the import, which
// gets the export's first byte and then waits on the pipe for the rest.
void start_import(PtyShell& sh, int fd) {
  sh.send("a");
  write_bytes(fd, read_file((kExamples / "data.txt").string()).substr(0, 1));
  ASSERT_TRUE(sh.wait_for([&] { return bytes_in(fd) == 0; }, false));
}

// The import begun, then Ctrl-Z while it waits for the rest of the export.
void stop_during_import(PtyShell& sh, int fd) {
  start_import(sh, fd);
  if (::testing::Test::HasFatalFailure()) return;
  stop(sh);
}

void finish_import(PtyShell& sh, int* fd) {
  write_bytes(*fd, read_file((kExamples / "data.txt").string()).substr(1));
  ASSERT_TRUE(sh.wait_for([&] { return bytes_in(*fd) == 0; }, false));
  ::close(*fd);  // the end of the input
  *fd = -1;
}

// Ctrl-Z during the import, then bg: the import runs on in the background
// and a change of window size there draws nothing; when it is done and the
// closing prompt is due, the program stops itself without having written
// anything; then fg.
Step background_during_import(int* pipe_fd) {
  return {explanation(), [pipe_fd](PtyShell& sh, const Screen&) {
            stop_during_import(sh, *pipe_fd);
            if (::testing::Test::HasFatalFailure()) return;
            const std::size_t mark = sh.output().size();
            sh.bg();
            sh.resize(30, 100);
            ::kill(sh.program(), SIGWINCH);
            finish_import(sh, pipe_fd);
            if (::testing::Test::HasFatalFailure()) return;
            expect_only(sh, mark, shown(std::string(PtyShell::kBgText) + PtyShell::kStoppedText));
            ASSERT_TRUE(sh.stopped()) << "did not stop for the key";
            EXPECT_TRUE(fs::exists("Rao.txt")) << "the import and the journal map are done";
            sh.fg();
          }};
}

// Ctrl-Z during the import, bg, then fg while the import still runs (so the
// shell sends no SIGCONT): the program must learn by itself that it is in
// front again.
Step background_and_front_during_import(int* pipe_fd) {
  return {explanation(), [pipe_fd](PtyShell& sh, const Screen&) {
            stop_during_import(sh, *pipe_fd);
            if (::testing::Test::HasFatalFailure()) return;
            sh.bg();
            // It went on and waits on the pipe again, in the background.
            ASSERT_TRUE(sh.wait_until([&] { return sh.program_state() == 'S'; }));
            sh.fg();
            finish_import(sh, pipe_fd);
          }};
}

// Ctrl-Z during the import, bg, then kill of the program running in the
// background.
Step kill_during_import(int* pipe_fd, int sig) {
  return {explanation(), [pipe_fd, sig](PtyShell& sh, const Screen&) {
            stop_during_import(sh, *pipe_fd);
            if (::testing::Test::HasFatalFailure()) return;
            const std::size_t mark = sh.output().size();
            sh.bg();
            sh.kill_job(sig);
            expect_only(sh, mark,
                        shown(PtyShell::kBgText + PtyShell::kill_text(sig) + PtyShell::kEndedText));
          }};
}

// A stop the program cannot catch (kill -STOP) at the prompt: the shell
// takes its own settings back, as bash does when a job stops; after fg the
// program has its key mode again, draws its screen, and one key without
// Enter answers.
Step stop_signal_and_go_on(const Screen& at, const std::string& keys) {
  return {at, [keys](PtyShell& sh, const Screen& s) {
            ::kill(sh.program(), SIGSTOP);
            ASSERT_TRUE(sh.wait_stopped());
            sh.take_settings_back();
            front_again(sh, s);
            if (::testing::Test::HasFatalFailure()) return;
            sh.send(keys);
          }};
}

// The shell's kill while the program is in front (at a prompt, or during the
// import, waiting for the rest of the export).
Step kill_at(const Screen& at, int sig) {
  return {at, [sig](PtyShell& sh, const Screen&) { sh.kill_job(sig); }};
}

Step kill_during_the_import(int* pipe_fd, int sig) {
  return {explanation(), [pipe_fd, sig](PtyShell& sh, const Screen&) {
            start_import(sh, *pipe_fd);
            if (::testing::Test::HasFatalFailure()) return;
            sh.kill_job(sig);
          }};
}

// Ctrl-Z during the import, then fg: the screen (the explanation's, which
// stands until the work clears it) is back at once, while the import still
// waits for the rest of the export.
Step front_again_during_import(int* pipe_fd) {
  return {explanation(), [pipe_fd](PtyShell& sh, const Screen& s) {
            stop_during_import(sh, *pipe_fd);
            if (::testing::Test::HasFatalFailure()) return;
            front_again(sh, s);
            if (::testing::Test::HasFatalFailure()) return;
            finish_import(sh, pipe_fd);
          }};
}

// The closing screen's plain lines as standard output receives them.
std::string closing_transcript() {
  return std::string("\n") + "   The output is contained in a file \"tavlo.txt\" which can be read \n" +
         "   into VOSViewer. \n\n" + "   VOsViewer is freely available at " + WOS2DBF_VIEWER_URL +
         " . \n\n" + "   The basemap (for all journals) can be downloaded at \n" + "   " +
         WOS2DBF_BASEMAP_URL + " .\n\n" + rao_line() + "\n\n" +
         " (This is also written to the file 'rao.txt'.) \n\n" + " Press any key ... > \n";
}

const char kDialogue[] =
    "           There is no file data.txt\n"
    "           Retry? (Y/N) \n";

// A prompt on a dumb terminal: the cursor stands behind it on its line.
Screen plain_prompt(const std::string& prompt) { return {{}, prompt, ""}; }

struct Case {
  std::string name;
  int rows, cols;
  Folder folder;
  std::vector<Step> steps;
  int status = 0;
  test::Launch launch = {};
  // For a pipe as input: the first step, in place of a key during the import.
  std::function<Step(int* pipe_fd)> pipe_step = nullptr;
  // Checks after the end.
  std::function<void(const PtyShell&)> at_end = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Terminal : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    fs::copy_file(kExamples / "tavlo.dbf", "tavlo.dbf");
    switch (GetParam().folder) {
      case Folder::kDemo:
        fs::copy_file(kExamples / "data.txt", "data.txt");
        break;
      case Folder::kNoInput:
        break;
      case Folder::kEarlierRun: {
        fs::copy_file(kExamples / "data.txt", "data.txt");
        ASSERT_EQ(test::run_program().status, 0);
        fs::remove("data.txt");
        break;
      }
      case Folder::kInputOfPipe:
        ASSERT_EQ(::mkfifo("data.txt", 0644), 0);
        // Reading and writing, so the program's open of it finds a writer
        // and the pipe lasts until the test closes it; never inherited by
        // the program.
        pipe_fd_ = ::open("data.txt", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(pipe_fd_, 0);
        break;
    }
  }
  void TearDown() override {
    if (pipe_fd_ >= 0) ::close(pipe_fd_);
  }

  TempDir dir_;
  int pipe_fd_ = -1;
};

TEST_P(Terminal, Run) {
  Case c = GetParam();
  if (c.folder == Folder::kInputOfPipe) {
    c.steps.front() = c.pipe_step ? c.pipe_step(&pipe_fd_) : key_during_import(&pipe_fd_);
  }
  // Plain lines on a dumb terminal or into a pipe: no screen to check, only
  // where the cursor stands.
  const bool plain = c.launch.term == "dumb" || c.launch.output_pipe;
  PtyShell sh(c.rows, c.cols, c.launch);
  auto at_prompt = [&](const Screen& s) {
    if (!c.launch.output_pipe) return waits_at(sh, s);
    const std::string& out = sh.piped();
    return out.size() >= s.prompt.size() &&
           out.compare(out.size() - s.prompt.size(), s.prompt.size(), s.prompt) == 0;
  };
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + ", waiting behind \"" + step.at.prompt + "\"");
    ASSERT_TRUE(sh.wait_for([&] { return at_prompt(step.at); }))
        << "the prompt was not shown; cursor at " << sh.screen().cursor_row() << ","
        << sh.screen().cursor_col() << " behind \"" << sh.screen().before_cursor() << "\"";
    // A key pressed once before would have ended this prompt already.
    ASSERT_TRUE(sh.running()) << "the program did not wait";
    if (!plain) expect_shows(sh, step.at);
    step.act(sh, step.at);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(sh.wait_exit(), c.status);
  EXPECT_EQ(test::settings_difference(sh.settings(), sh.settings_at_start()), "");
  EXPECT_EQ(sh.left_unread(), "");
  EXPECT_EQ(read_file("stderr.out"), "");
  if (c.at_end) c.at_end(sh);
}

const char* const kTwoBytes = "\xc3\xa9";           // é
const char* const kThreeBytes = "\xe2\x82\xac";     // €
const char* const kFourBytes = "\xf0\x9d\x84\x9e";  // musical G clef

std::vector<Case> cases() {
  std::vector<Case> out;
  const std::pair<const char*, const char*> characters[] = {
      {"TwoByte", kTwoBytes}, {"ThreeByte", kThreeBytes}, {"FourByte", kFourBytes}};
  for (const auto& [name, ch] : characters) {
    const std::string c = ch;
    out.push_back({std::string(name) + "CharacterAtAnyKey", 25, 80, Folder::kDemo,
                   {press(explanation(), c), press(closing(), "q")}});
    out.push_back({std::string(name) + "CharacterAtTheRetryQuestion", 25, 80, Folder::kNoInput,
                   {press(explanation(), "a"), press(retry_question(" "), c),
                    // Enter keeps the answer and retries: now the input is there.
                    press(retry_question(c), "\r",
                          [] { fs::copy_file(kExamples / "data.txt", "data.txt"); }),
                    press(closing(), "q")}});
    out.push_back({std::string(name) + "CharacterAtTheClosingPrompt", 25, 80, Folder::kDemo,
                   {press(explanation(), "a"), press(closing(), c)}});
  }
  out.push_back({"EscapeSequences", 25, 80, Folder::kEarlierRun,
                 {press(explanation(), "\x1b[A"),          // cursor up
                  press(retry_question(" "), "\x1b[15~"),  // F5 keeps the blank: retry
                  press(retry_question(" "), "\x1bOP"),    // F1
                  press(retry_question(" "), "\x1b" "x"),  // Alt-x
                  press(retry_question(" "), "n"),
                  press(closing("n"), "\x1b[1;5C")}});     // Ctrl-cursor right
  // Only the first key of a paste answers; the rest was typed before the
  // next prompt was shown.
  out.push_back({"Pastes", 25, 80, Folder::kEarlierRun,
                 {press(explanation(), "ynn"), press(retry_question(" "), "yn"),
                  press(retry_question("y"), "n"), press(closing("n"), "xyz")}});
  out.push_back({"KeyDuringTheImport", 25, 80, Folder::kInputOfPipe,
                 {Step{explanation(), nullptr}, press(closing(), "q")}});
  for (const auto& [rows, cols] : {std::pair{15, 80}, std::pair{20, 60}}) {
    const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    out.push_back({"Window" + size, rows, cols, Folder::kEarlierRun,
                   {press(explanation(), "a"), press(retry_question(" "), kTwoBytes),
                    press(retry_question(kTwoBytes), "n"), press(closing("n"), "q")}});
    out.push_back({"Window" + size + "CompleteRun", rows, cols, Folder::kDemo,
                   {press(explanation(), "a"), press(closing(), "q")}});
  }
  out.push_back({"WindowLargerThan80x25", 30, 100, Folder::kEarlierRun,
                 {press(explanation(), "a"), press(retry_question(" "), "n"),
                  press(closing("n"), "q")}});
  out.push_back({"WindowChangesSize", 25, 80, Folder::kDemo,
                 {resize(explanation(), 20, 60, "a"), resize(closing(), 25, 80, "q")}});
  // Ctrl-C and SIGTERM end the program as the signals do, the terminal
  // restored.
  out.push_back({"CtrlC", 25, 80, Folder::kDemo, {press(explanation(), "\x03")}, 128 + SIGINT});
  out.push_back({"Terminated", 25, 80, Folder::kDemo,
                 {press(explanation(), "a"),
                  Step{closing(), [](PtyShell& sh, const Screen&) { ::kill(sh.program(), SIGTERM); }}},
                 128 + SIGTERM});
  out.push_back({"StopAndContinue", 25, 80, Folder::kEarlierRun,
                 {stop_and_go_on(explanation(), "a"), stop_and_go_on(retry_question(" "), "n"),
                  stop_and_go_on(closing("n"), "q")}});
  out.push_back({"StopAndContinueInASmallWindow", 20, 60, Folder::kDemo,
                 {stop_and_go_on(explanation(), "a"), stop_and_go_on(closing(), "q")}});

  // Job control: the program ends by the signal in every state, with the
  // terminal's settings as they were; in the background it writes nothing.
  out.push_back({"StopThenTerminate", 25, 80, Folder::kDemo,
                 {stop_and_kill(explanation(), SIGTERM)}, 128 + SIGTERM});
  out.push_back({"StopThenHangUp", 25, 80, Folder::kDemo,
                 {press(explanation(), "a"), stop_and_kill(closing(), SIGHUP)}, 128 + SIGHUP});
  out.push_back({"BackgroundThenTerminate", 25, 80, Folder::kEarlierRun,
                 {press(explanation(), "a"), background_and_kill(retry_question(" "), SIGTERM)},
                 128 + SIGTERM});
  out.push_back({"BackgroundThenInterruptDuringTheImport", 25, 80, Folder::kInputOfPipe,
                 {Step{explanation(), nullptr}}, 128 + SIGINT, {},
                 [](int* fd) { return kill_during_import(fd, SIGINT); }});
  out.push_back({"BackgroundAndBack", 25, 80, Folder::kEarlierRun,
                 {background_and_back(explanation(), "a"),
                  background_and_back(retry_question(" "), "n", 20, 60),
                  background_and_back(closing("n"), "q", 25, 80)}});
  out.push_back({"BackgroundDuringTheImport", 25, 80, Folder::kInputOfPipe,
                 {Step{explanation(), nullptr}, press(closing(), "q")}, 0, {},
                 [](int* fd) { return background_during_import(fd); }});
  out.push_back({"FrontAgainDuringTheImport", 25, 80, Folder::kInputOfPipe,
                 {Step{explanation(), nullptr}, press_in_key_mode(closing(), "q")}, 0, {},
                 [](int* fd) { return front_again_during_import(fd); }});
  // A stop by SIGSTOP, which the program cannot catch, at every prompt.
  out.push_back({"StopSignalAndContinue", 25, 80, Folder::kEarlierRun,
                 {stop_signal_and_go_on(explanation(), "a"), stop_signal_and_go_on(retry_question(" "), "n"),
                  stop_signal_and_go_on(closing("n"), "q")}});
  // Any signal whose default action ends the program ends it with the
  // terminal's settings as they were, under a shell that repairs nothing;
  // SIGPIPE and SIGXFSZ from kill too, which a write of the program's own
  // only makes fail.
  const std::pair<int, const char*> ending[] = {{SIGPIPE, "BrokenPipe"}, {SIGXFSZ, "FileSizeLimit"}, {SIGUSR1, "User1"}};
  for (const auto& [sig, name] : ending) {
    out.push_back({std::string("Signal") + name + "AtAPrompt", 25, 80, Folder::kDemo,
                   {press(explanation(), "a"), kill_at(closing(), sig)}, 128 + sig});
    out.push_back({std::string("Signal") + name + "DuringTheImport", 25, 80, Folder::kInputOfPipe,
                   {Step{explanation(), nullptr}}, 128 + sig, {},
                   [sig = sig](int* fd) { return kill_during_the_import(fd, sig); }});
  }
  // A hang-up that the caller ignores (nohup, "trap '' HUP") stays ignored.
  test::Launch hangup_ignored;
  hangup_ignored.hangup_ignored = true;
  out.push_back({"HangUpIgnoredByTheCaller", 25, 80, Folder::kDemo,
                 {{explanation(),
                   [](PtyShell& sh, const Screen&) {
                     sh.kill_job(SIGHUP);
                     sh.send("a");
                   }},
                  {closing(),
                   [](PtyShell& sh, const Screen&) {
                     sh.kill_job(SIGHUP);
                     sh.send("q");
                   }}},
                 0, hangup_ignored});
  out.push_back({"BackgroundThenFrontDuringTheImport", 25, 80, Folder::kInputOfPipe,
                 {Step{explanation(), nullptr}, press_in_key_mode(closing(), "q")}, 0, {},
                 [](int* fd) { return background_and_front_during_import(fd); }});

  // Standard output to a file, keys from the terminal: the screens on the
  // terminal, the plain lines in the file as without a terminal.
  out.push_back({"OutputToAFile", 25, 80, Folder::kEarlierRun,
                 {press(explanation(), "a"), press(retry_question(" "), "y"),
                  stop_and_go_on(retry_question("y"), "n"), press(closing("n"), "q")},
                 0, {"xterm", "out.txt"}, nullptr,
                 [](const PtyShell&) {
                   EXPECT_EQ(read_file("out.txt"), std::string(test::explanation_transcript()) +
                                                       kDialogue + kDialogue + closing_transcript());
                 }});

  // A dumb terminal: plain lines, the cursor behind each prompt, the line
  // break after the key, the retry answer behind the question; after Ctrl-Z
  // and fg the prompt's line once more.
  const std::string retry = kIndent + " Retry? (Y/N)  ";
  out.push_back(
      {"PlainLines", 25, 80, Folder::kEarlierRun,
       {press(plain_prompt("Any key >"), "a"), press(plain_prompt(retry), "y"),
        press(plain_prompt(retry), "\r"),
        {plain_prompt(retry),
         [](PtyShell& sh, const Screen& s) {
           sh.send("\x1a");
           ASSERT_TRUE(sh.wait_stopped());
           sh.fg();
           ASSERT_TRUE(sh.wait_for([&] { return waits_at(sh, s); })) << "the prompt not again";
           sh.send("n");
         }},
        press(plain_prompt(" Press any key ... > "), "q")},
       0, {"dumb", ""}, nullptr,
       [retry](const PtyShell& sh) {
         const std::string question = kIndent + " There is no file data.txt\n" + retry;
         EXPECT_EQ(sh.output(),
                   shown(std::string(test::explanation_transcript()) + question + "y\n" + question +
                         "y\n" + question + PtyShell::kStoppedText + PtyShell::kFgText + "\r" +
                         retry + "n\n" + closing_transcript() + PtyShell::kEndedText));
       }});
  // Standard output into a pipe, keys from the terminal ("wos2dbf | cat"):
  // the pipe gets those plain lines, the terminal nothing of the program's.
  out.push_back(
      {"OutputToAPipe", 25, 80, Folder::kEarlierRun,
       {press(plain_prompt("Any key >"), "a"), press(plain_prompt(retry), "y"),
        press(plain_prompt(retry), "\r"), press(plain_prompt(retry), "n"),
        press(plain_prompt(" Press any key ... > "), "q")},
       0, {"xterm", "", true}, nullptr,
       [retry](const PtyShell& sh) {
         const std::string question = kIndent + " There is no file data.txt\n" + retry;
         EXPECT_EQ(sh.piped(), std::string(test::explanation_transcript()) + question + "y\n" +
                                   question + "y\n" + question + "n\n" + closing_transcript());
         EXPECT_EQ(sh.output(), shown(PtyShell::kEndedText)) << "what reached the terminal";
       }});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Terminal, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace w2d
