// Text and number semantics on bytes: trimming, case, search,
// comparison, the leading number of a text and number-to-text formatting.
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace w2d {

std::string_view rtrim(std::string_view s) {
  // Eight blanks at a time first: the values of the line table are padded
  // to 210 bytes, mostly with blanks, and are trimmed line by line.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
  std::size_t n = s.size();
  while (n >= sizeof kEightBlanks) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + n - sizeof word, sizeof word);
    if (word != kEightBlanks) break;
    n -= sizeof word;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string_view ltrim(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string_view alltrim(std::string_view s) { return ltrim(rtrim(s)); }

void upper_in_place(std::string& s) {
  for (char& c : s) c = upper_byte(c);
}

void lower_in_place(std::string& s) {
  for (char& c : s) c = lower_byte(c);
}

std::string upper(std::string_view s) {
  std::string out(s);
  upper_in_place(out);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  lower_in_place(out);
  return out;
}

bool contains(std::string_view hay, std::string_view needle) {
  return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s, pos, std::string_view::npos);
  return out;
}

std::size_t char_start(std::string_view s, std::size_t k) {
  if (k == 0 || k >= s.size() || !utf8_continuation(s[k])) return k;
  for (std::size_t back = 1; back <= 3 && back <= k; ++back) {
    const char b = s[k - back];
    if (utf8_continuation(b)) continue;
    const std::size_t start = k - back;
    const auto end = start + static_cast<std::size_t>(utf8_length(b));  // behind the character
    if (end <= k || end > s.size()) return k;
    for (std::size_t i = k + 1; i < end; ++i) {
      if (!utf8_continuation(s[i])) return k;
    }
    return start;
  }
  return k;
}

std::string_view utf8_tail(std::string_view s, std::size_t k) {
  return k >= s.size() ? std::string_view() : s.substr(char_start(s, k));
}

bool begins_with(std::string_view left, std::string_view right) {
  return left.size() >= right.size() && left.compare(0, right.size(), right) == 0;
}

bool ends_with(std::string_view left, std::string_view right) {
  return left.size() >= right.size() && left.compare(left.size() - right.size(), right.size(), right) == 0;
}

bool not_blank(std::string_view s) {
  return !s.empty() && static_cast<unsigned char>(s[0]) > 32;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// Whether a number that does not fit a double ("digits[.digits][e[+-]digits]",
// not zero) is too small rather than too large: the decimal exponent of its
// first significant digit is negative.
bool tiny_number(std::string_view number) {
  const std::size_t e = number.find_first_of("eE");
  long exp10 = 0;
  if (e != std::string_view::npos) {
    std::size_t j = e + 1;
    const bool minus = j < number.size() && number[j] == '-';
    if (j < number.size() && (number[j] == '+' || number[j] == '-')) ++j;
    for (; j < number.size(); ++j) {
      exp10 = std::min(exp10 * 10 + (number[j] - '0'), 1000000L);  // far beyond any double
    }
    if (minus) exp10 = -exp10;
  }
  const std::string_view mantissa = number.substr(0, e);
  const std::size_t dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const std::size_t lead = whole.find_first_not_of('0');
  if (lead != std::string_view::npos) return static_cast<long>(whole.size() - lead) - 1 + exp10 < 0;
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  const std::size_t first = fraction.find_first_not_of('0');
  return -static_cast<long>(first == std::string_view::npos ? 0 : first) - 1 + exp10 < 0;
}

// The number at the start of `s` as leading_number() reads it; `end` gets
// the position after its last byte, 0 when `s` begins with no number.
double scan_number(std::string_view s, bool exponent, std::size_t& end) {
  end = 0;
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t begin = i;
  i = skip_digits(s, i);
  bool any_digits = i > begin;
  std::size_t number_end = i;
  if (i + 1 < s.size() && s[i] == '.' && is_digit(s[i + 1])) {
    number_end = skip_digits(s, i + 1);
    any_digits = true;
  }
  if (!any_digits) return 0.0;
  if (exponent && number_end < s.size() && (s[number_end] == 'e' || s[number_end] == 'E')) {
    std::size_t j = number_end + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t digits_end = skip_digits(s, j);
    if (digits_end > j) number_end = digits_end;
  }
  end = number_end;
  // from_chars reads exactly the bytes matched above: the view needs no NUL
  // and the locale plays no part.
  double value = 0.0;
  const char* first = s.data() + begin;
  const char* last = s.data() + number_end;
  const auto res = std::from_chars(first, last, value,
                                   exponent ? std::chars_format::general
                                            : std::chars_format::fixed);
  if (res.ec == std::errc::result_out_of_range) {
    // Either too large (infinite) or too small (zero).
    value = tiny_number(std::string_view(first, number_end - begin)) ? 0.0
                                                                     : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace

double leading_number(std::string_view s, bool exponent) {
  std::size_t end = 0;
  return scan_number(s, exponent, end);
}

bool is_finite_number(std::string_view s) {
  std::size_t end = 0;
  const double value = scan_number(s, true, end);
  if (end == 0 || !std::isfinite(value)) return false;
  // A point right behind the digits ("3.") is read as the number without it.
  if (end < s.size() && s[end] == '.' && is_digit(s[end - 1])) ++end;
  for (; end < s.size(); ++end) {
    if (s[end] != ' ' && s[end] != '\t' && s[end] != '\0') return false;
  }
  return true;
}

namespace {

// The rounded magnitude as a whole number M = round(|value| * 10^decimals),
// held as significant digits followed by `zeros` implied zeros.
struct Rounded {
  char digits[24];
  int len = 0;
  long zeros = 0;
};

// Rounds on the shortest decimal text that reads back as the same double
// (the digits a user sees for the number), half away from zero. So 0.125
// gives 0.13, 2.5 gives 3 and 1.005 gives 1.01 although the binary values lie
// just below or at those halves.
Rounded round_decimal(double magnitude, int decimals) {
  Rounded r;
  if (magnitude == 0.0) return r;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  // buf holds "d[.ddd]e(+|-)xx".
  const char* p = buf;
  char sig[24];
  int n = 0;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p != '.') sig[n++] = *p;
  }
  int exp10 = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, exp10);
  const long keep = static_cast<long>(exp10) + 1 + decimals;  // significant digits kept
  if (keep >= n) {
    std::memcpy(r.digits, sig, static_cast<std::size_t>(n));
    r.len = n;
    r.zeros = keep - n;
    return r;
  }
  if (keep < 0) return r;
  const int k = static_cast<int>(keep);
  std::memcpy(r.digits + 1, sig, static_cast<std::size_t>(k));
  r.digits[0] = '0';
  int len = k + 1;
  if (sig[k] >= '5') {
    int i = len - 1;
    while (i >= 0 && r.digits[i] == '9') r.digits[i--] = '0';
    if (i >= 0) ++r.digits[i];
  }
  int lead = 0;
  while (lead < len && r.digits[lead] == '0') ++lead;
  std::memmove(r.digits, r.digits + lead, static_cast<std::size_t>(len - lead));
  r.len = len - lead;
  return r;
}

void append_stars(std::string& out, int width) {
  out.append(static_cast<std::size_t>(std::max(width, 1)), '*');
}

}  // namespace

void append_num(std::string& out, double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) {
    append_stars(out, width);
    return;
  }
  const Rounded r = round_decimal(std::fabs(value), decimals);
  const bool negative = std::signbit(value) && r.len > 0;
  const long total = r.len + r.zeros;                      // digits of M
  const long shown = std::max(total, static_cast<long>(decimals) + 1);
  const long text_len = (negative ? 1 : 0) + shown + (decimals > 0 ? 1 : 0);
  if (width > 0 && text_len > width) {
    append_stars(out, width);
    return;
  }
  if (width > text_len) out.append(static_cast<std::size_t>(width - text_len), ' ');
  if (negative) out.push_back('-');
  const long int_digits = shown - decimals;
  const long pad = shown - total;  // leading zeros ahead of M's digits
  for (long i = 0; i < shown; ++i) {
    if (i == int_digits) out.push_back('.');
    const long j = i - pad;
    out.push_back(j >= 0 && j < r.len ? r.digits[j] : '0');
  }
}

std::string num_to_text(double value, int width, int decimals) {
  std::string out;
  append_num(out, value, width, decimals);
  return out;
}

void append_whole(std::string& out, unsigned long value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

std::string whole_to_text(unsigned long value) {
  std::string out;
  append_whole(out, value);
  return out;
}

}  // namespace w2d
