// The working copy "data2.txt": 100-byte blocks, bytes 254/255 dropped, CR LF
// line ends, the split sign at every block without a line feed, and the end
// of the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>

#include "import/stages.h"
#include "platform/error.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::read_file;
using test::TempDir;
using test::text_of;
using test::write_file;


const std::string kBreak = "|||\r\n   ";
const std::string kBlanks100(100, ' ');

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

std::vector<Case> cases() {
  const std::string line250 = "AB " + text_of(247);
  const std::string line150 = "TI " + text_of(147, 'A');
  const std::string x94(94, 'x');
  return {
      {"eight bytes with LF", "PT J\nER\n", "PT J\r\nER\r\n"},
      {"eight bytes with CR LF", "PT J\r\nER\r\n", "PT J\r\nER\r\n"},
      {"250-character line at the start", line250 + "\n",
       line250.substr(0, 100) + kBreak + line250.substr(100, 100) + kBreak + line250.substr(200) +
           "\r\n"},
      {"150-character line at offset 1", "\n" + line150 + "\nER\n",
       "\r\n" + line150 + "\r\nER\r\n"},
      // The line covers the whole second block, and its LF begins the third.
      {"150-character line at offset 51", std::string(49, 'p') + "\n" + line150 + "\n",
       std::string(49, 'p') + "\r\n" + line150 + kBreak + "\r\n"},
      {"UTF-16 signature FF FE", "\xFF\xFEPT J\nER\n", "PT J\r\nER\r\n"},
      {"UTF-16 signature FE FF", "\xFE\xFFPT J\nER\n", "PT J\r\nER\r\n"},
      {"bytes 254/255 inside lines", "A\xFE" "B\xFF" "C\n", "ABC\r\n"},
      {"UTF-8 signature stays", "\xEF\xBB\xBFPT J\nER\n", "\xEF\xBB\xBFPT J\r\nER\r\n"},
      {"exactly 100 bytes ending in LF", "PT J\n" + x94 + "\n",
       "PT J\r\n" + x94 + "\r\n" + kBlanks100 + "|||\r\n"},
      {"exactly 100 bytes without LF", text_of(100),
       text_of(100) + kBreak + kBlanks100 + "|||\r\n"},
      {"empty file", "", kBlanks100 + "|||\r\n"},
      {"last line without line break", "PT J\nER", "PT J\r\nER"},
      {"empty line", "PT J\n\nER\n", "PT J\r\n\r\nER\r\n"},
      // A CR LF pair across two blocks: the CR at byte 100 is cut, the LF at
      // byte 101 makes the line end, and the line left open gets the sign.
      {"CR as the 100th byte", std::string(99, 'y') + "\r\n",
       std::string(99, 'y') + kBreak + "\r\n"},
      // With a byte removed there is no 100th byte, so the CR stays a character.
      {"CR as the 100th byte after a removed 255", std::string(98, 'y') + "\xFF\r\n",
       std::string(98, 'y') + "\r" + kBreak + "\r\n"},
      {"last block without LF", "PT J\n" + std::string(95, 'x') + text_of(20),
       "PT J\r\n" + std::string(95, 'x') + text_of(20) + std::string(80, ' ') + "|||\r\n"},
      {"last block without LF, a 255 removed",
       "PT J\n" + std::string(95, 'x') + "\xFF" + text_of(19),
       "PT J\r\n" + std::string(95, 'x') + text_of(19) + std::string(80, ' ') + "|||\r\n"},
      {"trailing blanks of the last line dropped", "PT J\nER   ", "PT J\r\nER"},
      {"CR runs fold pairwise", "a\r\r\rb\na\r\r\nb\n", "a\r\rb\r\na\r\r\nb\r\n"},
      {"lone CR, tab, Ctrl-Z and NUL stay", "a\rb\tc\x1A" + std::string(1, '\0') + "\n",
       "a\rb\tc\x1A" + std::string(1, '\0') + "\r\n"},
  };
}

TEST(Normalise, WritesTheWorkingCopyByteForByte) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("data.txt", c.input);
    normalise_input();
    EXPECT_EQ(read_file("data2.txt"), c.expected);
    EXPECT_EQ(read_file("data.txt"), c.input);
  }
}

// A long input: every block is converted the same way wherever it falls in
// the large read buffers.
TEST(Normalise, LongInputIsConvertedBlockByBlock) {
  TempDir dir;
  std::string input, expected;
  for (int i = 0; i < 30000; ++i) {
    const std::string line = "AU " + text_of(static_cast<std::size_t>(i % 7) * 11);
    input += line + "\n";
  }
  write_file("data.txt", input);
  // Expected bytes block by block, by the rules, for an input without CR,
  // 254 or 255: LF -> CR LF, the sign after a block without LF.
  for (std::size_t pos = 0;; pos += 100) {
    std::string block = input.substr(std::min(pos, input.size()), 100);
    const bool last = block.size() < 100;
    block.resize(100, ' ');
    std::string out;
    for (char c : block) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    if (block.find('\n') == std::string::npos) out += kBreak;
    if (last) {
      out.erase(out.find_last_not_of(' ') + 1);
      expected += out;
      break;
    }
    expected += out;
  }
  normalise_input();
  EXPECT_EQ(read_file("data2.txt"), expected);
}

// The block procedure step by step, written with plain string operations.
std::string normalise_by_the_rules(const std::string& input) {
  std::string out;
  for (std::size_t pos = 0;;) {
    std::string buffer(100, ' ');
    const std::string chunk = input.substr(std::min(pos, input.size()), 100);
    pos += chunk.size();
    buffer.replace(0, chunk.size(), chunk);
    for (char gone : {'\xFF', '\xFE'}) buffer.erase(std::remove(buffer.begin(), buffer.end(), gone), buffer.end());
    if (buffer.size() == 100 && buffer[99] == '\r') buffer.pop_back();
    std::string crlf;
    for (char c : buffer) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string folded;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
      folded += crlf[i];
      if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\r') ++i;
    }
    if (folded.find('\n') == std::string::npos) folded += kBreak;
    if (chunk.size() < 100) {
      const std::size_t keep = folded.find_last_not_of(' ');
      out += keep == std::string::npos ? "" : folded.substr(0, keep + 1);
      return out;
    }
    out += folded;
  }
}

// Random inputs rich in the bytes that matter (CR, LF, 254, 255, blanks),
// some with CR LF line ends throughout, against the rules step by step.
TEST(Normalise, AgreesWithTheBlockRulesOnRandomInput) {
  std::mt19937 rng(20240601);
  const std::string alphabet = std::string("ab  \r\n\n") + "\xFE\xFF";
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::size_t len = rng() % 1200;
    const bool crlf_lines = round % 2 == 0;
    std::string input;
    while (input.size() < len) {
      if (crlf_lines) {
        // Lines of random length with CR LF ends; now and then another byte.
        input += std::string(rng() % 230, static_cast<char>('a' + rng() % 3));
        input += rng() % 8 ? "\r\n" : std::string(1, alphabet[rng() % alphabet.size()]);
      } else {
        input += alphabet[rng() % alphabet.size()];
      }
    }
    TempDir dir;
    write_file("data.txt", input);
    normalise_input();
    ASSERT_EQ(read_file("data2.txt"), normalise_by_the_rules(input));
  }
}

TEST(Normalise, UnreadableInputIsAnErrorAndKeepsTheOldCopy) {
  TempDir dir;
  write_file("data2.txt", "old");
  ASSERT_EQ(::mkdir("data.txt", 0755), 0);
  EXPECT_THROW(normalise_input(), Error);
  EXPECT_EQ(read_file("data2.txt"), "old");
}

TEST(Normalise, MissingInputIsAnError) {
  TempDir dir;
  EXPECT_THROW(normalise_input(), Error);
  struct stat st {};
  EXPECT_NE(::stat("data2.txt", &st), 0);
}

TEST(Normalise, WorkingCopyThatCannotBeCreatedIsAnError) {
  TempDir dir;
  write_file("data.txt", "PT J\nER\n");
  ASSERT_EQ(::mkdir("data2.txt", 0755), 0);
  EXPECT_THROW(normalise_input(), Error);
}

}  // namespace
}  // namespace w2d
