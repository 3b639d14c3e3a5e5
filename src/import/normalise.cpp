// Input normalisation: copies "data.txt" into the working copy "data2.txt" in
// 100-byte blocks, dropping bytes 254/255, making line ends CR LF and breaking
// every line at the end of a block that holds no line feed. A UTF-8 character
// that such a break would split goes whole behind the break.
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "import/line_table.h"
#include "import/stages.h"
#include "platform/bytefile.h"
#include "platform/text.h"

namespace w2d {
namespace {

constexpr std::size_t kBlock = 100;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
// Appended to a block without line feed: the split sign, a line break and the
// three blanks that make the rest of the line a continuation line.
constexpr auto kBreakBytes = [] {
  std::array<char, kSplitSign.size() + 2 + kContinuationTag.size()> bytes{};
  std::size_t n = 0;
  for (const char c : kSplitSign) bytes[n++] = c;
  bytes[n++] = kCR;
  bytes[n++] = kLF;
  for (const char c : kContinuationTag) bytes[n++] = c;
  return bytes;
}();
constexpr std::string_view kBreak(kBreakBytes.data(), kBreakBytes.size());

// Turns one block (the bytes read, blank-filled to 100) into the bytes to
// write; `out` must hold 2 * kBlock + kBreak.size() bytes. Returns the count;
// `split` tells whether the block held no line feed and so ends with kBreak.
std::size_t convert_block(char* block, char* out, bool& split) {
  // Most blocks take one of two shortcuts, told apart by branch-free tests
  // that the compiler can vectorise. Without CR and bytes 254/255 only each
  // LF becomes CR LF. With CR LF line ends (every CR followed by an LF and
  // every LF after a CR, within the block) the pairs stay as they are; an LF
  // at the block's start, whose CR was the cut 100th byte of the block
  // before, gets a CR; a CR as the 100th byte is cut.
  unsigned high = 0, cr = 0, unpaired = 0;
  for (std::size_t i = 0; i + 1 < kBlock; ++i) {
    const auto b = static_cast<unsigned char>(block[i]);
    high |= static_cast<unsigned>(b >= 254);
    cr |= static_cast<unsigned>(b == kCR);
    unpaired |= static_cast<unsigned>((b == kCR) != (block[i + 1] == kLF));
  }
  const auto last = static_cast<unsigned char>(block[kBlock - 1]);
  high |= static_cast<unsigned>(last >= 254);
  cr |= static_cast<unsigned>(last == kCR);
  if (high == 0 && (cr == 0 || unpaired == 0)) {
    std::size_t n = 0;
    const char* p = block;
    const char* const end = block + (last == kCR ? kBlock - 1 : kBlock);
    bool has_lf = false;
    if (cr == 0) {
      while (const void* hit = std::memchr(p, kLF, static_cast<std::size_t>(end - p))) {
        const char* lf = static_cast<const char*>(hit);
        std::memcpy(out + n, p, static_cast<std::size_t>(lf - p));
        n += static_cast<std::size_t>(lf - p);
        out[n++] = kCR;
        out[n++] = kLF;
        p = lf + 1;
        has_lf = true;
      }
    } else {
      if (block[0] == kLF) out[n++] = kCR;
      has_lf = std::memchr(block, kLF, kBlock) != nullptr;
    }
    std::memcpy(out + n, p, static_cast<std::size_t>(end - p));
    n += static_cast<std::size_t>(end - p);
    split = !has_lf;
    if (split) {
      std::memcpy(out + n, kBreak.data(), kBreak.size());
      n += kBreak.size();
    }
    return n;
  }

  // Bytes 255 and 254 are removed wherever they stand.
  std::size_t len = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const auto b = static_cast<unsigned char>(block[i]);
    if (b != 255 && b != 254) block[len++] = block[i];
  }
  // A CR as the 100th byte of an untouched block belongs to a CR LF pair whose
  // LF begins the next block, which will make its own CR LF.
  if (len == kBlock && block[kBlock - 1] == kCR) len = kBlock - 1;

  // Every LF becomes CR LF, and then each pair of CRs, taken left to right
  // without overlap, becomes one CR. Both are done in one pass: `pending` is a
  // CR seen but not yet paired.
  std::size_t n = 0;
  bool pending = false;
  bool has_lf = false;
  auto put_cr = [&] {
    if (pending) {
      out[n++] = kCR;
      pending = false;
    } else {
      pending = true;
    }
  };
  for (std::size_t i = 0; i < len; ++i) {
    const char c = block[i];
    if (c == kLF) {
      has_lf = true;
      put_cr();
    } else if (c == kCR) {
      put_cr();
      continue;
    }
    if (pending) {
      out[n++] = kCR;
      pending = false;
    }
    out[n++] = c;
  }
  if (pending) out[n++] = kCR;

  split = !has_lf;
  if (split) {
    for (char c : kBreak) out[n++] = c;
  }
  return n;
}

// One block of the input, read and converted.
struct Block {
  char bytes[kBlock];
  char converted[2 * kBlock + kBreak.size()];
  std::size_t got = 0;  // bytes read; fewer than kBlock only for the last block
  std::size_t n = 0;    // bytes converted
  bool split = false;   // ends with kBreak

  void read_from(ByteReader& in) {
    got = in.read(bytes, kBlock);
    for (std::size_t i = got; i < kBlock; ++i) bytes[i] = ' ';
    n = convert_block(bytes, converted, split);
  }
};

// How many bytes at the end of `text` begin a UTF-8 character that is not
// complete there (0 to 3); `missing` gets the count of its bytes still to come.
std::size_t open_character(std::string_view text, std::size_t& missing) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const char b = text[text.size() - back];
    if (utf8_continuation(b)) continue;
    const auto length = static_cast<std::size_t>(utf8_length(b));
    if (length <= back) return 0;
    missing = length - back;
    return back;
  }
  return 0;
}

// Writes a block that is not the last one. When it ends with the split sign
// and its last bytes begin a character that the next block completes, the
// sign, its line break and blanks go before that character, so the character
// starts the continuation line whole.
void write_block(ByteWriter& out, const Block& block, const Block& next) {
  const std::string_view converted(block.converted, block.n);
  if (block.split) {
    const std::string_view text = converted.substr(0, converted.size() - kBreak.size());
    std::size_t missing = 0;
    const std::size_t open = open_character(text, missing);
    bool completed = open != 0 && missing <= next.n;
    for (std::size_t i = 0; completed && i < missing; ++i) completed = utf8_continuation(next.converted[i]);
    if (completed) {
      out.write(text.substr(0, text.size() - open));
      out.write(kBreak);
      out.write(text.substr(text.size() - open));
      return;
    }
  }
  out.write(converted);
}

}  // namespace

void normalise_input() {
  // The input check: "data.txt" is opened and read first, so one that cannot
  // be opened or read ends the run before anything in the folder is created
  // or replaced. The normalisation reads on through the same descriptor, so
  // the bytes read ahead are not lost (a pipe gives its bytes only once).
  ByteReader in("data.txt");
  in.read_ahead();
  ByteWriter out("data2.txt");

  // Each block is written once the next one is read, which may complete a
  // character at its end.
  Block blocks[2];
  Block* block = &blocks[0];
  Block* next = &blocks[1];
  for (bool first = true;; first = false) {
    next->read_from(in);
    if (!first) write_block(out, *block, *next);
    std::swap(block, next);
    if (block->got < kBlock) break;
  }
  // The last block: its unread part is blank, and trailing blanks go.
  std::size_t n = block->n;
  while (n > 0 && block->converted[n - 1] == ' ') --n;
  out.write(std::string_view(block->converted, n));
  out.close();
}

}  // namespace w2d
