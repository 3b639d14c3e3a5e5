// Input normalisation: copies "data.txt" into the working copy "data2.txt" in
// 100-byte blocks, dropping bytes 254/255, making line ends CR LF and breaking
// every line at the end of a block that holds no line feed.
#include <cstddef>
#include <cstring>
#include <string_view>

#include "import/stages.h"
#include "platform/bytefile.h"

namespace w2d {
namespace {

constexpr std::size_t kBlock = 100;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
// Appended to a block without line feed: the split sign, a line break and the
// three blanks that make the rest of the line a continuation line.
constexpr std::string_view kBreak = "|||\r\n   ";

// Turns one block (the bytes read, blank-filled to 100) into the bytes to
// write; `out` must hold 2 * kBlock + kBreak.size() bytes. Returns the count.
std::size_t convert_block(char* block, char* out) {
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
    if (!has_lf) {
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

  if (!has_lf) {
    for (char c : kBreak) out[n++] = c;
  }
  return n;
}

}  // namespace

void normalise_input() {
  // The input is opened first, so a "data.txt" that cannot be read ends the
  // run before the old working copy is replaced.
  ByteReader in("data.txt");
  remove_file("data2.txt");
  ByteWriter out("data2.txt");

  char block[kBlock];
  char converted[2 * kBlock + kBreak.size()];
  for (;;) {
    const std::size_t got = in.read(block, kBlock);
    for (std::size_t i = got; i < kBlock; ++i) block[i] = ' ';
    std::size_t n = convert_block(block, converted);
    if (got < kBlock) {
      // The last block: its unread part is blank, and trailing blanks go.
      while (n > 0 && converted[n - 1] == ' ') --n;
      out.write(std::string_view(converted, n));
      break;
    }
    out.write(std::string_view(converted, n));
  }
  out.close();
}

}  // namespace w2d
