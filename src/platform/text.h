// Text and number semantics shared by every stage. All functions work on
// bytes (each byte an unsigned number), never on decoded characters.
// Positions count from 0, as std::string_view's do: a position that find()
// or rfind() of the view gives goes into substr() of the view or into the
// UTF-8 cuts below, with npos for "not found".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace w2d {

// Trimming removes only the blank (byte 32).
std::string_view rtrim(std::string_view s);
std::string_view ltrim(std::string_view s);
std::string_view alltrim(std::string_view s);

// Case conversion of A-Z / a-z only; every other byte stays, accented
// letters and UTF-8 included, so the result never depends on a locale.
inline char upper_byte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
inline char lower_byte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
std::string upper(std::string_view s);
std::string lower(std::string_view s);
void upper_in_place(std::string& s);
void lower_in_place(std::string& s);

// The text after the last `c` of `s`; all of `s` when it holds no `c`.
inline std::string_view after_last(std::string_view s, char c) {
  const std::size_t p = s.rfind(c);
  return p == std::string_view::npos ? s : s.substr(p + 1);
}

// Containment: a plain substring test; an empty needle is contained in nothing.
bool contains(std::string_view hay, std::string_view needle);

// Replaces every occurrence of `from`, scanning left to right, without overlap.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// True when `left` begins with `right`, byte for byte; an empty `right`
// matches every text, and a `left` shorter than `right` never matches. This
// is how the stages compare texts unless they ask for equality (a cited
// year "2012" begins with "20").
bool begins_with(std::string_view left, std::string_view right);
// True when `left` ends with `right`, by the same rules.
bool ends_with(std::string_view left, std::string_view right);

// True when the text holds something worth writing: it is not empty and its
// first byte, taken as an unsigned number, is above the blank (32). A text of
// blanks, and one that begins with a blank or a control byte such as a tab,
// counts as blank; a first byte of 128 or more (UTF-8, Latin-1) does not.
bool not_blank(std::string_view s);

// Leading number of a text: blanks and tabs are skipped, then an optional
// sign, digits, an optional decimal point with digits and, when `exponent` is
// true, an optional exponent are read. No number gives 0.
double leading_number(std::string_view s, bool exponent = false);

// Whether `s` is one finite number as leading_number(s, true) reads it, with
// nothing after it but blanks, tabs and NUL bytes (the padding of a field):
// " 1.5", "-2", ".5", "3.", "1.5E+03". Text ("12abc", "nan", "inf", "1.2.3",
// "3.e5"), a number past the range of a double ("1e999") and blanks alone
// are not.
bool is_finite_number(std::string_view s);

// Number to text: right-aligned in `width` with `decimals` decimals, rounded
// half away from zero, negative zero written as 0; asterisks over the whole
// width when the number does not fit (also for NaN and infinity). Rounding
// works on the shortest decimal text that reads back as the same double, the
// digits a user sees: 0.125 -> "0.13", 1.005 -> "1.01", 2.5 -> "3". A width
// of 0 or less means no width: the text is as long as it needs to be.
std::string num_to_text(double value, int width, int decimals);

// Appends num_to_text(value, width, decimals) to `out` without allocating a
// temporary (hot paths).
void append_num(std::string& out, double value, int width, int decimals);

// UTF-8 aware cuts. The texts are UTF-8 in current exports, so a cut at a
// byte position must not split a character: a cut that falls inside a
// well-formed multi-byte character (a lead byte C2-DF, E0-EF or F0-F4 followed
// by all of its 1, 2 or 3 continuation bytes 80-BF within the text) moves to
// that character's first byte. Any other bytes (Latin-1 text, a stray byte, a
// character whose end is missing) are cut where they stand; nothing is
// decoded, converted or rejected.

// The length of the character that `lead` begins: 2, 3 or 4, or 0 when it is
// no lead byte.
inline int utf8_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}
inline bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the character that begins at s[i]: its lead byte and all of
// its continuation bytes when they are there, else 1 (a single byte).
inline std::size_t utf8_char_size(std::string_view s, std::size_t i) {
  const auto n = static_cast<std::size_t>(utf8_length(s[i]));
  if (n == 0 || i + n > s.size()) return 1;
  for (std::size_t k = i + 1; k < i + n; ++k) {
    if (!utf8_continuation(s[k])) return 1;
  }
  return n;
}

// The cut position for byte position `k` (0-based) of `s`: `k` itself, or the
// first byte of the well-formed character that begins before `k` and ends
// after it.
std::size_t char_start(std::string_view s, std::size_t k);
// The first `n` bytes of `s` (all of it when shorter), one to three bytes
// fewer when the cut would split a character.
inline std::string_view utf8_head(std::string_view s, std::size_t n) {
  return n >= s.size() ? s : s.substr(0, char_start(s, n));
}
// `s` from byte `k` (0-based) on, or from the first byte of the character
// that `k` falls inside; empty when `k` is at or past the end.
std::string_view utf8_tail(std::string_view s, std::size_t k);

// Decimal digits of a non-negative whole number, no blanks ("n" + this is a key).
std::string whole_to_text(unsigned long value);
// Appends whole_to_text(value) to `out` without allocating a temporary (hot paths).
void append_whole(std::string& out, unsigned long value);

}  // namespace w2d
