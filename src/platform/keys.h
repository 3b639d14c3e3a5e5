// Key input: one key press is one key, whatever number of bytes it sends: a
// UTF-8 character (2 to 4 bytes) and the escape sequence of a function,
// cursor or Alt key are each read whole. On a terminal, keys typed before a
// prompt is shown never answer it (discard_typeahead); the terminal's reads
// and waits are terminal.h's.
#pragma once

#include <functional>
#include <string>

namespace w2d {

constexpr int kEscape = 27;

class KeyReader {
 public:
  // Returns the next byte of input, 0-255, or -1 when no further byte will
  // ever come (end of standard input).
  using Source = std::function<int()>;

  // `draw_again` is called while a key is awaited on the terminal whenever
  // the screen is to be drawn anew.
  explicit KeyReader(std::function<void()> draw_again);

  // Replaces where keys come from (tests); by default (no source) they are
  // read from the terminal, or from standard input when it is not a terminal.
  void set_source(Source source);

  // One key: its bytes, or "" at the end of input.
  std::string next();

  // Drops the keys typed but not read on a terminal. Standard input that is
  // not a terminal is a script of keys and keeps every one.
  void discard_typeahead();

 private:
  int next_byte(bool rest_of_key);
  void take_escape_rest(std::string& key);
  void take_character_rest(std::string& key);

  Source source_;
  std::function<void()> draw_again_;
  int pushed_ = -1;  // a byte read after a key that belongs to the next one
};

}  // namespace w2d
