// The console's screen model, key input and echo file.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>

#include "platform/bytefile.h"
#include "platform/console.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::read_file;
using test::row_with;
using test::TempDir;

// A console that draws nothing and takes its keys from a list (-1 = end).
struct QuietConsole : Console {
  std::deque<int> keys;
  QuietConsole() {
    set_terminal(false);
    set_transcript(nullptr);
    set_keys([this] {
      if (keys.empty()) return -1;
      int k = keys.front();
      keys.pop_front();
      return k;
    });
  }
};

TEST(Console, LineOutputWritesItsLineBreakFirst) {
  QuietConsole c;
  c.clear_screen();
  c.line("first");
  c.line("");
  c.line("third");
  EXPECT_EQ(c.row_text(0), row_with(0, ""));
  EXPECT_EQ(c.row_text(1), row_with(0, "first"));
  EXPECT_EQ(c.row_text(2), row_with(0, ""));
  EXPECT_EQ(c.row_text(3), row_with(0, "third"));
  EXPECT_EQ(c.cursor_row(), 3);
  EXPECT_EQ(c.cursor_col(), 5);
}

TEST(Console, LineBreakDoesNotClearTheRestOfTheNextRow) {
  QuietConsole c;
  c.clear_screen();
  c.say(5, 10, "kept text");
  c.clear_row(4, 1);
  c.line("ab");
  EXPECT_EQ(c.row_text(5), row_with(10, "kept text").replace(0, 2, "ab"));
  c.line("");
  EXPECT_EQ(c.row_text(6), row_with(0, ""));
}

TEST(Console, LineOutputScrollsAtTheBottom) {
  QuietConsole c;
  c.clear_screen();
  for (int i = 1; i <= Console::kRows; ++i) c.line("row " + std::to_string(i));
  // Row 0 stayed empty, so 25 lines need one scroll: "row 1" moved to row 0.
  EXPECT_EQ(c.row_text(0), row_with(0, "row 1"));
  EXPECT_EQ(c.row_text(Console::kRows - 1), row_with(0, "row 25"));
  EXPECT_EQ(c.cursor_row(), Console::kRows - 1);
}

TEST(Console, LongTextGoesOnInTheNextRow) {
  QuietConsole c;
  c.clear_screen();
  c.line(std::string(85, 'x'));
  EXPECT_EQ(c.row_text(1), std::string(80, 'x'));
  EXPECT_EQ(c.row_text(2), row_with(0, "xxxxx"));
  EXPECT_EQ(c.cursor_col(), 5);
}

TEST(Console, PositioningWorksWithOutputOff) {
  QuietConsole c;
  c.clear_screen();
  c.line("shown");
  c.set_output(false);
  c.line("not shown");
  EXPECT_EQ(c.row_text(2), row_with(0, ""));
  EXPECT_EQ(c.cursor_row(), 1);
  c.say(11, 10, " Retry? (Y/N) ");
  EXPECT_EQ(c.row_text(11), row_with(10, " Retry? (Y/N) "));
  EXPECT_EQ(c.cursor_col(), 24);
  c.clear_row(11, 12);
  EXPECT_EQ(c.row_text(11), row_with(10, " R"));
  EXPECT_EQ(c.cursor_row(), 11);
  EXPECT_EQ(c.cursor_col(), 12);
  c.clear_screen();
  EXPECT_EQ(c.row_text(1), row_with(0, ""));
  EXPECT_EQ(c.cursor_row(), 0);
  EXPECT_EQ(c.cursor_col(), 0);
}

TEST(Console, WaitKeyShowsThePromptNotTheKey) {
  QuietConsole c;
  c.keys = {'q', 'z'};
  c.clear_screen();
  c.wait_key("Any key >");
  EXPECT_EQ(c.row_text(1), row_with(0, "Any key >"));
  EXPECT_EQ(c.cursor_col(), 9);
  EXPECT_EQ(c.keys.size(), 1u);  // exactly one key taken
  c.keys.clear();
  c.wait_key("Press any key ... >");  // end of input: goes on
  EXPECT_EQ(c.row_text(2), row_with(0, "Press any key ... >"));
}

// A row with one character (of any number of bytes) at `col`.
std::string row_with_char(int col, const std::string& c) {
  return std::string(static_cast<std::size_t>(col), ' ') + c +
         std::string(static_cast<std::size_t>(Console::kCols - col - 1), ' ');
}

TEST(Console, InputCharField) {
  struct Case {
    const char* name;
    std::deque<int> keys;
    std::string value;
    std::string want;
    std::string next = "N";  // the key after it ("N": none, the end of input)
  };
  const Case cases[] = {
      {"typed character replaces", {'y'}, " ", "y"},
      {"Enter keeps", {'\n'}, "y", "y"},
      {"carriage return keeps", {'\r'}, " ", " "},
      {"Escape keeps", {27}, "y", "y"},
      {"control keys type nothing", {'\t', 127, 8, 'N'}, " ", "N"},
      {"end of input gives the fallback", {}, "y", "N"},
      {"byte above 127 is a character", {0xe9}, " ", "\xe9"},
      {"two-byte character", {0xc3, 0xa9, 'z'}, " ", "\xc3\xa9", "z"},
      {"three-byte character", {0xe2, 0x82, 0xac, 'z'}, " ", "\xe2\x82\xac", "z"},
      {"four-byte character", {0xf0, 0x9d, 0x84, 0x9e, 'z'}, " ", "\xf0\x9d\x84\x9e", "z"},
      {"the previous answer may be of several bytes", {'\n'}, "\xc3\xa9", "\xc3\xa9"},
      {"cursor key keeps", {27, '[', 'A', 'z'}, "y", "y", "z"},
      {"function key keeps", {27, '[', '1', '5', '~', 'z'}, "y", "y", "z"},
      {"Alt key keeps", {27, 'x', 'z'}, "y", "y", "z"},
      {"lead byte without its continuation", {0xc3, 'z'}, " ", "\xc3", "z"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QuietConsole c;
    c.keys = k.keys;
    c.clear_screen();
    EXPECT_EQ(c.input_char(11, 25, k.value, "N"), k.want);
    EXPECT_EQ(c.row_text(11), row_with_char(25, k.want));
    EXPECT_EQ(c.input_char(11, 25, " ", "N"), k.next);
  }
}

// However many bytes a key press sends, it is one key: a prompt takes all of
// them and nothing of the next key.
TEST(Console, OneKeyPressIsOneKey) {
  struct Case {
    const char* name;
    std::deque<int> bytes;
  };
  const Case cases[] = {
      {"plain", {'a'}},
      {"two-byte character", {0xc3, 0xa9}},
      {"three-byte character", {0xe2, 0x82, 0xac}},
      {"four-byte character", {0xf0, 0x9f, 0x98, 0x80}},
      {"cursor key", {27, '[', 'A'}},
      {"cursor key with a modifier", {27, '[', '1', ';', '5', 'C'}},
      {"function key", {27, '[', '1', '5', '~'}},
      {"function key of the keypad mode", {27, 'O', 'P'}},
      {"function key of the Linux console", {27, '[', '[', 'A'}},
      {"Alt with a letter", {27, 'x'}},
      {"Alt with a two-byte character", {27, 0xc3, 0xa9}},
      {"Alt with a cursor key", {27, 27, '[', 'A'}},
      {"a continuation byte alone", {0xa9}},
      {"a byte that begins no character", {0xff}},
      {"a lead byte cut short", {0xe2, 0x82}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QuietConsole c;
    c.keys = k.bytes;
    c.keys.push_back('q');
    c.wait_key("Any key >");
    EXPECT_EQ(c.input_char(11, 25, " ", "N"), "q");
  }
  QuietConsole c;
  c.keys = {27};  // Escape as the last byte of the input
  c.wait_key("Any key >");
  EXPECT_TRUE(c.keys.empty());
  // A long run of Escape bytes (standard input may hold anything) is one key.
  c.keys = std::deque<int>(1000000, 27);
  c.keys.insert(c.keys.end(), {'[', 'A', 'q'});
  c.wait_key("Any key >");
  EXPECT_EQ(c.input_char(11, 25, " ", "N"), "q");
}

TEST(Console, InputCharShowsTheValueBeforeTheKey) {
  QuietConsole c;
  c.clear_screen();
  std::string seen;
  c.set_keys([&] {
    seen = c.row_text(11).substr(25, 1);
    return '\n';
  });
  EXPECT_EQ(c.input_char(11, 25, "y", "N"), "y");
  EXPECT_EQ(seen, "y");
}

TEST(Console, EchoFileBytes) {
  TempDir dir;
  QuietConsole c;
  c.set_echo_file("  out  ");  // blanks trimmed, ".txt" added
  c.line("not echoed");        // naming does not switch echoing on
  c.set_echo(true);
  c.line("a ");
  c.set_output(false);  // console output changes nothing here
  c.line("");
  c.set_echo(false);  // flushes, keeps the file open
  EXPECT_EQ(read_file("out.txt"), "\na \n");
  c.line("off");
  c.set_echo(true);
  c.line("b");
  c.reset();  // echo off and the file closed
  c.line("after reset");
  EXPECT_EQ(read_file("out.txt"), "\na \n\nb");

  c.set_echo(true);  // no file open: stays off
  c.line("lost");
  c.set_echo_file("out.txt");  // truncates
  c.set_echo_file("");         // closes; nothing was written
  EXPECT_EQ(read_file("out.txt"), "");
  c.set_echo_file("Rao.dat");  // an extension is kept
  c.set_echo(true);
  c.line("x");
  c.reset();
  EXPECT_EQ(read_file("Rao.dat"), "\nx");
}

TEST(Console, NamingAnotherEchoFileClosesTheFirst) {
  TempDir dir;
  QuietConsole c;
  c.set_echo_file("one");
  c.set_echo(true);
  c.line("1");
  c.set_echo_file("two");  // echoing stays on for the new file
  c.line("2");
  c.reset();
  EXPECT_EQ(read_file("one.txt"), "\n1");
  EXPECT_EQ(read_file("two.txt"), "\n2");
}

TEST(Console, AnEchoFileThatCannotBeCreatedIsAnError) {
  TempDir dir;
  QuietConsole c;
  EXPECT_EQ(test::error_of([&] { c.set_echo_file("no/such/folder/x.txt"); }),
            "cannot create no/such/folder/x.txt: No such file or directory");
  c.set_echo(true);  // nothing open: stays off, nothing to write to
  c.line("x");
}

TEST(Console, TranscriptWithoutTerminal) {
  TempDir dir;
  std::FILE* f = std::fopen("transcript", "w+b");
  ASSERT_NE(f, nullptr);
  {
    QuietConsole c;
    c.set_transcript(f);
    c.clear_screen();
    c.line("");
    c.line("hello ");
    c.say(10, 3, "at");
    c.set_output(false);
    c.line("hidden");
    c.set_output(true);
    c.wait_key("Any key >");
    c.restore_terminal();
  }
  std::fclose(f);
  EXPECT_EQ(read_file("transcript"), "\nhello \n   at\nAny key >\n");
}

}  // namespace
}  // namespace w2d
