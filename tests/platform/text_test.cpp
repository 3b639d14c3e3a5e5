// Text and number functions on the cases the stages depend on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/text.h"

namespace w2d {
namespace {

TEST(Text, TrimmingRemovesOnlyBlanks) {
  EXPECT_EQ(rtrim("  a b \t  "), "  a b \t");
  EXPECT_EQ(ltrim("  \ta  "), "\ta  ");
  EXPECT_EQ(alltrim("   x y   "), "x y");
  EXPECT_EQ(alltrim("    "), "");
  EXPECT_EQ(rtrim(std::string_view("a \0 ", 4)), std::string_view("a \0", 3));
}

// Blank tails of every length up to three words, behind texts of every
// length, one of them holding a blank that a word-wide scan must not pass.
TEST(Text, TrimmingLongBlankTails) {
  for (std::size_t text = 0; text <= 9; ++text) {
    for (std::size_t blanks = 0; blanks <= 24; ++blanks) {
      SCOPED_TRACE(std::to_string(text) + " + " + std::to_string(blanks));
      std::string kept(text, 'x');
      if (text >= 3) kept[1] = ' ';
      EXPECT_EQ(rtrim(kept + std::string(blanks, ' ')), kept);
    }
  }
}

TEST(Text, CaseConversionChangesOnlyAsciiLetters) {
  const std::string mixed = "aZ\xe9\xc9 1-_{`@[ \xff";
  EXPECT_EQ(upper(mixed), "AZ\xe9\xc9 1-_{`@[ \xff");
  EXPECT_EQ(lower(mixed), "az\xe9\xc9 1-_{`@[ \xff");
  std::string s = "Caf\xe9 Ab";
  upper_in_place(s);
  EXPECT_EQ(s, "CAF\xe9 AB");
  lower_in_place(s);
  EXPECT_EQ(s, "caf\xe9 ab");
}

TEST(Text, TextAfterTheLastOccurrence) {
  EXPECT_EQ(after_last("Univ X, Oslo, Norway", ','), " Norway");
  EXPECT_EQ(after_last("Univ X", ','), "Univ X");
  EXPECT_EQ(after_last(",Oslo", ','), "Oslo");
  EXPECT_EQ(after_last("Oslo,", ','), "");
  EXPECT_EQ(after_last("", ','), "");
}

TEST(Text, ContainmentOfTheEmptyTextIsFalse) {
  EXPECT_TRUE(contains("SMITH J, 2001, NATURE, DOI 10.1", ", DOI"));
  EXPECT_TRUE(contains("abc", "abc"));
  EXPECT_FALSE(contains("abc", "abcd"));
  EXPECT_FALSE(contains("abc", ""));
  EXPECT_FALSE(contains("", ""));
}

TEST(Text, ReplaceEveryOccurrenceLeftToRightWithoutOverlap) {
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    const char* want;
  };
  const Case cases[] = {
      {"a;b;c", ";", "; ", "a; b; c"},
      {"aaaa", "aa", "b", "bb"},       // no overlap
      {"aaa", "aa", "b", "ba"},        // left to right
      {"|||x|||", "|||", "", "x"},
      {"abc", "", "z", "abc"},         // nothing to find
      {"abab", "ab", "abab", "abababab"},  // the replacement is not scanned again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(replace_all(c.s, c.from, c.to), c.want);
  }
}

TEST(Text, PrefixAndNotBlank) {
  EXPECT_TRUE(begins_with("PT J", "PT"));
  EXPECT_TRUE(begins_with("PT", "PT"));
  EXPECT_TRUE(begins_with("anything", ""));
  EXPECT_TRUE(begins_with("", ""));
  EXPECT_FALSE(begins_with("P", "PT"));
  EXPECT_FALSE(begins_with("pt", "PT"));

  EXPECT_TRUE(not_blank("a"));
  EXPECT_TRUE(not_blank("!  "));
  EXPECT_FALSE(not_blank(""));
  EXPECT_FALSE(not_blank("   "));
  EXPECT_FALSE(not_blank(" a"));      // begins with a blank
  EXPECT_FALSE(not_blank("\ta"));     // begins with a control character
  EXPECT_TRUE(not_blank("\xe9"));     // bytes count unsigned
}

TEST(Text, Suffix) {
  EXPECT_TRUE(ends_with("A B, DOI", ", DOI"));
  EXPECT_TRUE(ends_with(", DOI", ", DOI"));
  EXPECT_TRUE(ends_with("anything", ""));
  EXPECT_FALSE(ends_with("DOI", ", DOI"));
  EXPECT_FALSE(ends_with("A, DOI 1", ", DOI"));
  EXPECT_FALSE(ends_with("a, doi", ", DOI"));
}

TEST(Text, LeadingNumber) {
  struct Case {
    const char* s;
    bool exponent;
    double want;
  };
  const Case cases[] = {
      {"42", false, 42},          {"  \t 17 pages", false, 17},
      {"-3.25x", false, -3.25},   {"+7", false, 7},
      {"3.", false, 3},           {".5", false, 0.5},
      {"1.2.3", false, 1.2},      {"12e3", false, 12},
      {"12e3", true, 12000},      {"1.5E-2", true, 0.015},
      {"2e", true, 2},            {"2e+", true, 2},
      {"abc", false, 0},          {"", false, 0},
      {"-", false, 0},            {" . 5", false, 0},
      {"\n5", false, 0},          // only blanks and tabs are skipped
      {"007", false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.s + "\"");
    EXPECT_DOUBLE_EQ(leading_number(c.s, c.exponent), c.want);
  }
  EXPECT_TRUE(std::isinf(leading_number("1e999", true)));
  EXPECT_EQ(leading_number("1e-999", true), 0.0);
  // Numbers beyond a double without an exponent: too many digits before the
  // point is too large, too many zeros after it is too small.
  const std::string zeros(400, '0');
  EXPECT_TRUE(std::isinf(leading_number("1" + zeros)));
  EXPECT_EQ(leading_number("0." + zeros + "1"), 0.0);
  EXPECT_EQ(leading_number("-0." + zeros + "1 "), 0.0);
  EXPECT_EQ(leading_number("0." + zeros + "1e500", true), 1e99);
  EXPECT_EQ(leading_number("1" + zeros + "e-800", true), 0.0);
}

// A stored number is a number when leading_number(s, true) reads all of it
// (padding aside) and gets a finite value.
TEST(Text, IsFiniteNumber) {
  struct Case {
    std::string s;
    bool want;
  };
  const std::string zeros(400, '0');
  const Case cases[] = {
      {"42", true},           {"   1.5", true},         {"1.5   ", true},
      {" \t-0.25", true},     {"+7", true},             {".5", true},
      {"-.5", true},          {"3.", true},             {"3.  ", true},
      {"1.5E+03", true},      {"1e-999", true},         {"007", true},
      {std::string("12\0\0", 4), true},                 {"0." + zeros + "1", true},
      {"1.5\t", true},
      // Not numbers.
      {"", false},            {"     ", false},         {"-", false},
      {"+", false},           {".", false},             {"abc", false},
      {"12abc", false},       {"1 2", false},           {"1.2.3", false},
      {"3.e5", false},        {"1e", false},            {"1e+", false},
      {"--1", false},         {"nan", false},           {"NaN", false},
      {"inf", false},         {"-inf", false},          {"infinity", false},
      {"1e999", false},       {"-1e999", false},        {"1" + zeros, false},
      {"*****", false},       {"0x1A", false},          {"1,5", false},
      {std::string("\0\0" "12", 4), false},  // NUL before the number: read as 0
      {"\n5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.s + "\"");
    EXPECT_EQ(is_finite_number(c.s), c.want);
  }
}

TEST(Text, LeadingNumberStopsAtTheEndOfTheView) {
  const std::string backing = "12345";
  EXPECT_EQ(leading_number(std::string_view(backing.data(), 2)), 12.0);
  const std::string dotted = "7.25";
  EXPECT_EQ(leading_number(std::string_view(dotted.data(), 2)), 7.0);
  const std::string exp = "3e45";
  EXPECT_EQ(leading_number(std::string_view(exp.data(), 3), true), 30000.0);
}

TEST(Text, NumberToText) {
  struct Case {
    double value;
    int width, decimals;
    const char* want;
  };
  const Case cases[] = {
      {0.31416, 8, 4, "  0.3142"},
      {2.5, 3, 0, "  3"},
      {-2.5, 3, 0, " -3"},             // half away from zero
      {0.125, 5, 2, " 0.13"},
      {1.005, 4, 2, "1.01"},           // decimal half, binary just below
      {0.124999, 4, 2, "0.12"},
      {1234.5, 6, 0, "  1235"},
      {99.96, 5, 1, "100.0"},          // carry into a new digit
      {999.96, 5, 1, "*****"},         // then too wide
      {-0.0, 4, 1, " 0.0"},            // negative zero
      {-0.00004, 8, 4, "  0.0000"},    // rounds to zero: no sign
      {-1.5, 4, 1, "-1.5"},
      {-12.5, 4, 1, "****"},
      {0.0, 8, 4, "  0.0000"},
      {5, 1, 0, "5"},
      {12, 1, 0, "*"},
      {7, 0, 2, "7.00"},               // no width: as long as needed
      {1e20, 0, 0, "100000000000000000000"},
      {123456789012.0, 12, 0, "123456789012"},
      {0.0001, 6, 2, "  0.00"},
      {0.005, 4, 2, "0.01"},
      {0.0049999, 4, 2, "0.00"},
      {3.7, 5, 3, "3.700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.width) + "," +
                 std::to_string(c.decimals));
    EXPECT_EQ(num_to_text(c.value, c.width, c.decimals), c.want);
  }
  EXPECT_EQ(num_to_text(std::numeric_limits<double>::quiet_NaN(), 4, 1), "****");
  EXPECT_EQ(num_to_text(std::numeric_limits<double>::infinity(), 3, 0), "***");
}

TEST(Text, AppendNumAppendsToWhatIsThere) {
  std::string out = "x=";
  append_num(out, 3.14159, 6, 2);
  append_num(out, 4, 2, 0);
  EXPECT_EQ(out, "x=  3.14 4");
}

// Characters of 2, 3 and 4 bytes at every offset across a cut: a cut that
// falls after the first byte and before the last moves to the first byte.
TEST(Text, CutsNeverSplitAUtf8Character) {
  const std::string chars[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC2\x80",
                               "\xDF\xBF", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"};
  constexpr std::size_t kCut = 10;
  for (const std::string& ch : chars) {
    for (std::size_t start = kCut - ch.size(); start <= kCut; ++start) {
      const std::string text = std::string(start, 'a') + ch + "bcdef";
      SCOPED_TRACE(text);
      const bool inside = start < kCut && kCut < start + ch.size();
      const std::size_t want = inside ? start : kCut;
      EXPECT_EQ(char_start(text, kCut), want);
      EXPECT_EQ(utf8_head(text, kCut), text.substr(0, want));
      EXPECT_EQ(utf8_tail(text, kCut), text.substr(want));
    }
  }
}

// Bytes that form no complete well-formed character are cut where they stand.
TEST(Text, CutsOutsideUtf8CharactersStayByteCuts) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t cut, want;
  };
  const Case cases[] = {
      {"Latin-1 u-umlaut", "M\xFCller", 2, 2},
      {"Latin-1 e-acute before the cut", "caf\xE9" "abc", 4, 4},
      {"Latin-1 e-acute, cut right after it", "caf\xE9" "abc", 5, 5},
      {"lead byte, then no continuation", "ab\xC3" "cd", 3, 3},
      {"3-byte lead with one continuation only", "ab\xE4\xB8" "cd", 4, 4},
      {"character missing its end at the end of the text", "ab\xE4\xB8", 3, 3},
      {"4-byte character cut short by the text's end", "ab\xF0\x9F\x98", 4, 4},
      {"stray continuation bytes", "ab\x80\x80\x80\x80" "cd", 4, 4},
      {"continuation after a complete character", "ab\xC3\xA9\xA9" "cd", 4, 4},
      {"C0 and C1 are no lead bytes", "ab\xC0\x80\xC1\x80", 3, 3},
      {"F5 and above are no lead bytes", "ab\xF5\x80\x80\x80", 3, 3},
      {"FE and FF", "ab\xFE\x80\xFF\x80", 3, 3},
      {"cut at the start", "\xC3\xA9", 0, 0},
      {"cut at the end", "a\xC3\xA9", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(char_start(c.text, c.cut), c.want);
    EXPECT_EQ(utf8_head(c.text, c.cut), c.text.substr(0, c.want));
  }
  EXPECT_EQ(utf8_head("ab", 5), "ab");
  EXPECT_EQ(utf8_tail("ab", 2), "");
  EXPECT_EQ(utf8_tail("ab", 7), "");
}

// The size of the character at a position: whole when well-formed, else the
// single byte.
TEST(Text, Utf8CharacterSize) {
  struct Case {
    std::string text;
    std::size_t at, size;
  };
  const Case cases[] = {
      {"a", 0, 1},
      {"\xC3\xA9", 0, 2},
      {"x\xE4\xB8\xAD", 1, 3},
      {"\xF0\x9F\x98\x80", 0, 4},
      {"\xF0\x9F\x98\x80", 1, 1},  // a continuation byte on its own
      {"\xE4\xB8", 0, 1},          // the end is missing
      {"\xC3" "a", 0, 1},          // no continuation byte
      {"\xE9t\xE9", 0, 1},         // Latin-1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8_char_size(c.text, c.at), c.size);
  }
}

TEST(Text, WholeToText) {
  EXPECT_EQ(whole_to_text(0), "0");
  EXPECT_EQ("n" + whole_to_text(1234), "n1234");
}

TEST(Text, AppendWholeAppendsToWhatIsThere) {
  std::string key = "n";
  append_whole(key, 9999999);
  EXPECT_EQ(key, "n9999999");
  append_whole(key, 0);
  EXPECT_EQ(key, "n99999990");
  std::string big;
  append_whole(big, 18446744073709551615UL);
  EXPECT_EQ(big, "18446744073709551615");
}

}  // namespace
}  // namespace w2d
