// The test terminal: cells, cursor, autowrap, scrolling and the few escape
// sequences of cursor positioning and erasing.
#include "app/screen_emulator.h"

#include <algorithm>
#include <cstdlib>

namespace w2d::test {

namespace {

// Blank cells hold " ", so blanks at the end of a line are dropped.
std::string rtrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Continuation bytes announced by a UTF-8 lead byte; 0xc0, 0xc1, 0xf5 and up, and stray
// continuation bytes give 0 and become one cell each.
int utf8_continuations(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 1;
  if (lead >= 0xe0 && lead <= 0xef) return 2;
  if (lead >= 0xf0 && lead <= 0xf4) return 3;
  return 0;
}

// The numbers of a CSI sequence ("12;26" -> {12, 26}); an empty one is 0.
std::vector<int> numbers(const std::string& params) {
  std::vector<int> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = params.find(';', start);
    const std::string part = params.substr(start, semi == std::string::npos ? semi : semi - start);
    out.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (semi == std::string::npos) return out;
    start = semi + 1;
  }
}

}  // namespace

ScreenEmulator::ScreenEmulator(int rows, int cols)
    : rows_(rows), cols_(cols), screen_(static_cast<std::size_t>(rows), blank_row()) {}

ScreenEmulator::Row ScreenEmulator::blank_row() const {
  return Row{std::vector<std::string>(static_cast<std::size_t>(cols_), " "), false};
}

// Cells are kept, not reflowed: rows are widened or cut, rows added at the bottom are blank, and
// the cursor is clamped inside.
void ScreenEmulator::resize(int rows, int cols) {
  for (Row& r : screen_) r.cells.resize(static_cast<std::size_t>(cols), " ");
  rows_ = rows;
  cols_ = cols;
  screen_.resize(static_cast<std::size_t>(rows), blank_row());
  row_ = std::min(row_, rows - 1);
  col_ = std::min(col_, cols - 1);
  wrap_pending_ = false;
}

// state_, sequence_ and char_left_ survive between calls, so an escape sequence or a character
// split across two reads still comes out whole.
void ScreenEmulator::feed(std::string_view bytes) {
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kEscape:
        // Only CSI sequences are interpreted; any other ESC pair is recorded in unknown_.
        if (c == '[') {
          state_ = State::kCsi;
          sequence_.clear();
        } else {
          unknown_.push_back(std::string("\x1b") + c);
          state_ = State::kText;
        }
        continue;
      case State::kCsi:
        // A byte from 0x40 to 0x7e ends the sequence; everything before it, including '?', goes
        // into the parameters.
        if (b >= 0x40 && b <= 0x7e) {
          state_ = State::kText;
          csi(sequence_, c);
        } else {
          sequence_ += c;
        }
        continue;
      case State::kText:
        break;
    }
    // A byte that is not a continuation ends a pending character early: the partial one is put in
    // a cell, and this byte is then handled as usual.
    if (char_left_ > 0) {
      if (b >= 0x80 && b <= 0xbf) {
        sequence_ += c;
        if (--char_left_ == 0) put(sequence_);
        continue;
      }
      char_left_ = 0;
      put(sequence_);  // a character cut short shows as what came of it
    }
    if (b == 0x1b) {
      state_ = State::kEscape;
    } else if (b < 0x20 || b == 0x7f) {
      control(c);
    } else if (utf8_continuations(b) > 0) {
      sequence_.assign(1, c);
      char_left_ = utf8_continuations(b);
    } else {
      put(std::string(1, c));
    }
  }
}

// Delayed wrap: a character in the last column leaves the cursor there; only the next character
// moves to column 0 of the next row and marks that row as continuing. With 80 columns, the 81st
// character lands at row + 1, column 0.
void ScreenEmulator::put(const std::string& ch) {
  if (wrap_pending_) {
    col_ = 0;
    line_feed();
    screen_[static_cast<std::size_t>(row_)].continues = true;
  }
  screen_[static_cast<std::size_t>(row_)].cells[static_cast<std::size_t>(col_)] = ch;
  if (col_ == cols_ - 1) {
    wrap_pending_ = true;
  } else {
    ++col_;
  }
}

void ScreenEmulator::line_feed() {
  wrap_pending_ = false;
  if (row_ < rows_ - 1) {
    ++row_;
    return;
  }
  // At the bottom row the top row is dropped and a blank row added.
  screen_.erase(screen_.begin());
  screen_.push_back(blank_row());
}

void ScreenEmulator::control(char c) {
  switch (c) {
    case '\r':
      col_ = 0;
      wrap_pending_ = false;
      return;
    // A line feed keeps the column; only '\r' returns to column 0.
    case '\n':
      line_feed();
      return;
    case '\b':
      if (col_ > 0) --col_;
      wrap_pending_ = false;
      return;
    default:
      unknown_.push_back(std::string(1, c));
  }
}

void ScreenEmulator::csi(const std::string& params, char final) {
  const std::vector<int> n = numbers(params);
  // A missing or 0 count means 1. CSI 12;26H puts the cursor at row 11, column 25 counted from 0,
  // clamped inside the screen.
  const int first = std::max(1, n[0]);
  wrap_pending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(first, 1, rows_) - 1;
      col_ = std::clamp(n.size() > 1 ? std::max(1, n[1]) : 1, 1, cols_) - 1;
      return;
    case 'A':
      row_ = std::max(0, row_ - first);
      return;
    case 'B':
      row_ = std::min(rows_ - 1, row_ + first);
      return;
    case 'C':
      col_ = std::min(cols_ - 1, col_ + first);
      return;
    case 'D':
      col_ = std::max(0, col_ - first);
      return;
    case 'J':
      // Only "clear the whole screen" (2J) and "erase to end of line" (K or 0K) are carried out;
      // other forms go to unknown_.
      if (n[0] == 2) {
        std::fill(screen_.begin(), screen_.end(), blank_row());
        return;
      }
      break;
    case 'K':
      if (n[0] == 0) {
        Row& r = screen_[static_cast<std::size_t>(row_)];
        std::fill(r.cells.begin() + col_, r.cells.end(), " ");
        return;
      }
      break;
    default:
      break;
  }
  unknown_.push_back("\x1b[" + params + final);
}

std::string ScreenEmulator::row(int r) const {
  std::string text;
  for (const std::string& cell : screen_[static_cast<std::size_t>(r)].cells) text += cell;
  return rtrimmed(text);
}

std::vector<std::string> ScreenEmulator::lines() const {
  std::vector<std::string> out;
  std::string line;
  for (int r = 0; r < rows_; ++r) {
    // Rows marked as continuing are joined to the row above into one logical line.
    if (r > 0 && !screen_[static_cast<std::size_t>(r)].continues) {
      out.push_back(rtrimmed(line));
      line.clear();
    }
    for (const std::string& cell : screen_[static_cast<std::size_t>(r)].cells) line += cell;
  }
  out.push_back(rtrimmed(line));
  return out;
}

std::string ScreenEmulator::before_cursor() const {
  int first = row_;
  while (first > 0 && screen_[static_cast<std::size_t>(first)].continues) --first;
  std::string text;
  for (int r = first; r <= row_; ++r) {
    const Row& cells = screen_[static_cast<std::size_t>(r)];
    const int end = r < row_ ? cols_ : col_ + (wrap_pending_ ? 1 : 0);
    for (int c = 0; c < end; ++c) text += cells.cells[static_cast<std::size_t>(c)];
  }
  return text;
}

std::string ScreenEmulator::at_cursor() const {
  // A pending wrap means the next character goes to a new row, so a blank is reported.
  if (wrap_pending_) return " ";
  return screen_[static_cast<std::size_t>(row_)].cells[static_cast<std::size_t>(col_)];
}

}  // namespace w2d::test
