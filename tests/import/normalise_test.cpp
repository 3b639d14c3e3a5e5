// The working copy "data2.txt": 100-byte blocks, bytes 254/255 dropped, CR LF
// line ends, the split sign at every block without a line feed, and the end
// of the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <iterator>
#include <string>
#include <vector>

#include "import/stages.h"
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
  const std::string x98(98, 'x');
  const std::string x99(99, 'x');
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
      // A UTF-8 character across the end of a block without LF goes whole
      // behind the split sign; the next block is read as before.
      {"2-byte character across the block end", x99 + "\xC3\xA9yz\n",
       x99 + kBreak + "\xC3\xA9yz\r\n"},
      {"3-byte character, 2 bytes in the block", x98 + "\xE4\xB8\xADyz\n",
       x98 + kBreak + "\xE4\xB8\xADyz\r\n"},
      {"3-byte character, 1 byte in the block", x99 + "\xE4\xB8\xADyz\n",
       x99 + kBreak + "\xE4\xB8\xADyz\r\n"},
      {"4-byte character, 3 bytes in the block", std::string(97, 'x') + "\xF0\x9F\x98\x80z\n",
       std::string(97, 'x') + kBreak + "\xF0\x9F\x98\x80z\r\n"},
      {"4-byte character, 1 byte in the block", x99 + "\xF0\x9F\x98\x80z\n",
       x99 + kBreak + "\xF0\x9F\x98\x80z\r\n"},
      {"character that ends the block", x98 + "\xC3\xA9yz\n", x98 + "\xC3\xA9" + kBreak + "yz\r\n"},
      {"character across the end of a block with LF", "PT J\n" + std::string(94, 'x') + "\xC3\xA9yz\n",
       "PT J\r\n" + std::string(94, 'x') + "\xC3\xA9yz\r\n"},
      {"characters across two block ends in a row", x99 + "\xC3\xA9" + std::string(97, 'y') + "\xE4\xB8\xADz\n",
       x99 + kBreak + "\xC3\xA9" + std::string(97, 'y') + kBreak + "\xE4\xB8\xADz\r\n"},
      {"character cut short at the end of the input", x99 + "\xC3",
       x99 + "\xC3" + kBreak + kBlanks100 + "|||\r\n"},
      {"character whose end is missing", x98 + "\xE4\xB8z\n", x98 + "\xE4\xB8" + kBreak + "z\r\n"},
      {"255 removed behind the lead byte", x98 + "\xC3\xFF\xA9yz\n", x98 + kBreak + "\xC3\xA9yz\r\n"},
      {"254 removed before the continuation byte", x99 + "\xC3\xFE\xA9yz\n",
       x99 + kBreak + "\xC3\xA9yz\r\n"},
      {"Latin-1 e-acute at the block end", x99 + "\xE9" "abc\n", x99 + "\xE9" + kBreak + "abc\r\n"},
      {"Latin-1 text across the block end", x98 + "M\xFCller\n", x98 + "M\xFC" + kBreak + "ller\r\n"},
      {"LF at the start of the next block", x99 + "\xC3\nER\n", x99 + "\xC3" + kBreak + "\r\nER\r\n"},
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

// Whether `c` is in [lo, hi] as an unsigned byte.
bool in_range(char c, int lo, int hi) {
  const int b = static_cast<unsigned char>(c);
  return b >= lo && b <= hi;
}

// The block procedure step by step, written with plain string operations:
// each block converted on its own, then the split sign of a block moved in
// front of a UTF-8 character that the next block completes.
std::string normalise_by_the_rules(const std::string& input) {
  struct Piece {
    std::string text;  // without the split sign
    bool split;
  };
  std::vector<Piece> pieces;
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
    const bool split = folded.find('\n') == std::string::npos;
    if (chunk.size() < 100) {
      if (split) folded += kBreak;
      const std::size_t keep = folded.find_last_not_of(' ');
      pieces.push_back({keep == std::string::npos ? "" : folded.substr(0, keep + 1), false});
      break;
    }
    pieces.push_back({folded, split});
  }

  // Lead byte ranges of 2-, 3- and 4-byte characters.
  const int leads[3][2] = {{0xC2, 0xDF}, {0xE0, 0xEF}, {0xF0, 0xF4}};
  std::string out;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const std::string& text = pieces[p].text;
    if (!pieces[p].split) {
      out += text;
      continue;
    }
    const std::string& next = pieces[p + 1].text;
    std::size_t moved = 0;  // bytes of the character that go behind the sign
    for (std::size_t length = 2; length <= 4 && moved == 0; ++length) {
      for (std::size_t have = 1; have < length && moved == 0; ++have) {
        if (text.size() < have || next.size() < length - have) continue;
        bool ok = in_range(text[text.size() - have], leads[length - 2][0], leads[length - 2][1]);
        for (std::size_t i = text.size() - have + 1; i < text.size(); ++i) ok = ok && in_range(text[i], 0x80, 0xBF);
        for (std::size_t i = 0; i < length - have; ++i) ok = ok && in_range(next[i], 0x80, 0xBF);
        if (ok) moved = have;
      }
    }
    out += text.substr(0, text.size() - moved) + kBreak + text.substr(text.size() - moved);
  }
  return out;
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

// Random inputs of UTF-8 characters of every length, stray continuation and
// lead bytes, 254/255 and line ends, so that characters meet block ends in
// every way, against the rules step by step.
TEST(Normalise, AgreesWithTheBlockRulesOnRandomUtf8Input) {
  std::mt19937 rng(20261212);
  const std::string units[] = {"a", "a", "a", " ", "\n", "\r\n", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                               "\x80", "\xE4", "\xF0\x9F", "\xFF", "\xFE", "\xE9"};
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::size_t len = rng() % 1500;
    std::string input;
    while (input.size() < len) {
      const std::string& unit = units[rng() % std::size(units)];
      // Line ends are rare, so most blocks hold none.
      if (unit[0] == '\n' || unit[0] == '\r') {
        if (rng() % 10 != 0) continue;
      }
      input += unit;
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
  EXPECT_EQ(test::error_of([] { normalise_input(); }), "cannot read data.txt: Is a directory");
  EXPECT_EQ(read_file("data2.txt"), "old");
}

TEST(Normalise, MissingInputIsAnError) {
  TempDir dir;
  EXPECT_EQ(test::error_of([] { normalise_input(); }), "cannot open data.txt: No such file or directory");
  struct stat st {};
  EXPECT_NE(::stat("data2.txt", &st), 0);
}

TEST(Normalise, WorkingCopyThatCannotBeCreatedIsAnError) {
  TempDir dir;
  write_file("data.txt", "PT J\nER\n");
  ASSERT_EQ(::mkdir("data2.txt", 0755), 0);
  EXPECT_EQ(test::error_of([] { normalise_input(); }), "cannot create data2.txt: Is a directory");
}

}  // namespace
}  // namespace w2d
