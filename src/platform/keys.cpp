// Key decoding: the bytes of one key press, from the keys of a test, the
// terminal or standard input.
#include "platform/keys.h"

#include <unistd.h>

#include "platform/terminal.h"
#include "platform/text.h"

namespace w2d {

namespace {

// How long the rest of one key press may take to arrive from a terminal.
constexpr int kRestOfKeyMs = 30;

}  // namespace

KeyReader::KeyReader(std::function<void()> draw_again) : draw_again_(std::move(draw_again)) {}

void KeyReader::set_source(Source source) { source_ = std::move(source); }

// Keys typed before a prompt is shown (during the work, or the rest of a
// paste) must not answer it.
void KeyReader::discard_typeahead() {
  if (source_ || !::isatty(STDIN_FILENO)) return;
  terminal::discard_typeahead();
  pushed_ = -1;
}

std::string KeyReader::next() {
  const int first = next_byte(false);
  if (first < 0) return {};
  std::string key(1, static_cast<char>(first));
  if (first == kEscape) {
    take_escape_rest(key);
  } else {
    take_character_rest(key);
  }
  return key;
}

// The next byte of input, or -1 at the end of input. For the rest of a key
// on a terminal, -1 also when nothing follows within a moment.
int KeyReader::next_byte(bool rest_of_key) {
  if (pushed_ >= 0) {
    const int byte = pushed_;
    pushed_ = -1;
    return byte;
  }
  if (source_) return source_();
  return terminal::read_input_byte(rest_of_key ? kRestOfKeyMs : -1, draw_again_);
}

// The rest of a key that began with Escape: a CSI sequence (ESC [ parameters
// final byte; also ESC [ [ A of the Linux console's F1), an SS3 sequence
// (ESC O and one byte), or Alt with a key (ESC and that key, which may itself
// be Escape or begin with it).
void KeyReader::take_escape_rest(std::string& key) {
  auto take = [&]() {
    const int byte = next_byte(true);
    if (byte >= 0) key += static_cast<char>(byte);
    return byte;
  };
  int second = take();
  while (second == kEscape) second = take();
  if (second < 0) return;  // Escape alone
  if (second == '[') {
    int byte = take();
    if (byte == '[') {
      take();
      return;
    }
    // Parameter and intermediate bytes (20-3F) up to the final byte (40-7E).
    while (byte >= 0x20 && byte <= 0x3f) byte = take();
    if (byte >= 0 && (byte < 0x20 || byte > 0x7e)) {
      key.pop_back();  // not part of the sequence: the next key's
      pushed_ = byte;
    }
    return;
  }
  if (second == 'O') {
    take();
    return;
  }
  take_character_rest(key);
}

// The continuation bytes of a UTF-8 character whose lead byte is the key's
// last byte. A byte that does not continue it begins the next key.
void KeyReader::take_character_rest(std::string& key) {
  for (int n = utf8_length(key.back()) - 1; n > 0; --n) {
    const int byte = next_byte(true);
    if (byte < 0) return;
    if (!utf8_continuation(static_cast<char>(byte))) {
      pushed_ = byte;
      return;
    }
    key += static_cast<char>(byte);
  }
}

}  // namespace w2d
