// The screen model and its drawing: the rows as they change, the VT100 bytes
// that draw them, the plain-line rendering of a window smaller than the
// screen, and the plain lines of a terminal that cannot place its cursor.
#include "platform/screen.h"

#include <algorithm>
#include <sys/ioctl.h>

#include "platform/text.h"

namespace w2d {

namespace {

// Moves the cursor to the top left corner and blanks the whole screen.
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

// The number of cells up to the last one that is not blank.
int used_cells(const std::vector<std::string>& row) {
  int n = static_cast<int>(row.size());
  while (n > 0 && row[static_cast<std::size_t>(n - 1)] == " ") --n;
  return n;
}

std::string csi(unsigned long n, char command) { return "\x1b[" + whole_to_text(n) + command; }

// Moves the terminal's cursor to `row`, `col` (counted from 0).
void move_to(std::string& out, int row, int col) {
  out += "\x1b[";
  out += whole_to_text(static_cast<unsigned long>(row + 1));
  out += ";";
  out += whole_to_text(static_cast<unsigned long>(col + 1));
  out += "H";
}

// Draws the screen row `row` holding `cells` whole.
void append_row(std::string& out, const std::vector<std::string>& cells, int row) {
  const int used = used_cells(cells);
  move_to(out, row, 0);
  for (int c = 0; c < used; ++c) out += cells[static_cast<std::size_t>(c)];
  if (used < Screen::kCols) out += "\x1b[K";
}

}  // namespace

Screen::Screen() : screen_(kRows, Row(kCols, " ")) {}

void Screen::newline() {
  cur_col_ = 0;
  if (cur_row_ < kRows - 1) {
    ++cur_row_;
    return;
  }
  std::rotate(screen_.begin(), screen_.begin() + 1, screen_.end());
  screen_.back().assign(kCols, " ");
  if (drawing_) draw_all();
}

void Screen::put(std::string_view text) {
  int first_row = cur_row_;
  for (std::size_t i = 0; i < text.size();) {
    if (cur_col_ >= kCols) {
      if (drawing_) draw_row(cur_row_);
      newline();
      first_row = cur_row_;
    }
    const std::size_t n = utf8_char_size(text, i);
    screen_[static_cast<std::size_t>(cur_row_)][static_cast<std::size_t>(cur_col_)] = std::string(text.substr(i, n));
    ++cur_col_;
    i += n;
  }
  if (drawing_) {
    for (int r = first_row; r <= cur_row_; ++r) draw_row(r);
  }
}

void Screen::line(std::string_view text) {
  newline();
  put(text);
  if (drawing_) draw_cursor();
}

void Screen::say(int row, int col, std::string_view text) {
  cur_row_ = std::clamp(row, 0, kRows - 1);
  cur_col_ = std::clamp(col, 0, kCols - 1);
  put(text);
  if (drawing_) draw_cursor();
}

void Screen::show_field(int row, int col, const std::string& character) {
  cur_row_ = std::clamp(row, 0, kRows - 1);
  cur_col_ = std::clamp(col, 0, kCols - 1);
  screen_[static_cast<std::size_t>(cur_row_)][static_cast<std::size_t>(cur_col_)] = character;
  if (drawing_) {
    draw_row(cur_row_);
    draw_cursor();
  }
}

void Screen::clear() {
  for (Row& row : screen_) row.assign(kCols, " ");
  cur_row_ = cur_col_ = 0;
  if (drawing_) {
    if (plain_) {
      dirty_ = true;
    } else {
      pending_ += kClearScreen;
    }
    drawn_ = true;
  }
}

void Screen::clear_row(int row, int col) {
  row = std::clamp(row, 0, kRows - 1);
  col = std::clamp(col, 0, kCols - 1);
  Row& r = screen_[static_cast<std::size_t>(row)];
  std::fill(r.begin() + col, r.end(), " ");
  cur_row_ = row;
  cur_col_ = col;
  if (drawing_) {
    draw_row(row);
    draw_cursor();
  }
}

std::string Screen::row_text(int row) const {
  std::string text;
  for (const std::string& cell : screen_.at(static_cast<std::size_t>(row))) text += cell;
  return text;
}

void Screen::set_drawing(bool on) { drawing_ = on; }

void Screen::measure_window(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    window_rows_ = ws.ws_row;
    window_cols_ = ws.ws_col;
  } else {
    window_rows_ = kRows;
    window_cols_ = kCols;
  }
  plain_ = window_rows_ < kRows || window_cols_ < kCols;
}

void Screen::draw_row(int row) {
  if (plain_) {
    dirty_ = true;
    return;
  }
  append_row(pending_, screen_[static_cast<std::size_t>(row)], row);
  drawn_ = true;
}

void Screen::draw_all() {
  for (int r = 0; r < kRows; ++r) draw_row(r);
}

void Screen::draw_cursor() {
  if (plain_) {
    dirty_ = true;
    return;
  }
  move_to(pending_, cur_row_, std::min(cur_col_, kCols - 1));
}

void Screen::bring_up_to_date(bool anew, int fd) {
  if (anew) {
    measure_window(fd);
  } else if (!plain_ || !dirty_) {
    return;
  }
  pending_ = whole_screen();
  dirty_ = false;
  drawn_ = true;
}

std::string Screen::whole_screen() const {
  if (plain_) return plain_screen();
  std::string out(kClearScreen);
  for (int r = 0; r < kRows; ++r) append_row(out, screen_[static_cast<std::size_t>(r)], r);
  move_to(out, cur_row_, std::min(cur_col_, kCols - 1));
  return out;
}

// The screen model as plain lines for a window smaller than the screen: the
// rows from the first that holds text down to the last that holds text or
// the cursor, each written whole from column 0 and wrapped by the terminal.
// Blank rows between texts become one empty line, or none when the window is
// too low for them. The cursor ends where it stands in the model, which for
// a prompt is behind the prompt on the last line.
std::string Screen::plain_screen() const {
  struct Line {
    std::string text;
    int cells;
    bool cursor;
  };
  std::vector<Line> lines;
  for (int r = 0; r < kRows; ++r) {
    const Row& row = screen_[static_cast<std::size_t>(r)];
    const bool cursor = r == cur_row_;
    const int cells = cursor ? std::max(used_cells(row), cur_col_) : used_cells(row);
    if (cells == 0 && !cursor) {
      if (!lines.empty() && lines.back().cells > 0) lines.push_back({"", 0, false});
      continue;
    }
    std::string text;
    for (int c = 0; c < cells; ++c) text += row[static_cast<std::size_t>(c)];
    lines.push_back({std::move(text), cells, cursor});
  }
  while (!lines.empty() && lines.back().cells == 0 && !lines.back().cursor) lines.pop_back();

  const int cols = window_cols_;
  auto height = [&](const Line& l) { return std::max(1, (l.cells + cols - 1) / cols); };
  int total = 0;
  for (const Line& l : lines) total += height(l);
  // A cursor behind a last line that fills its rows needs a row of its own.
  if (!lines.empty() && lines.back().cursor) {
    total += std::max(0, cur_col_ / cols + 1 - height(lines.back()));
  }
  if (total > window_rows_) {
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const Line& l) { return l.cells == 0 && !l.cursor; }),
                lines.end());
  }

  std::string out(kClearScreen);
  int at = 0;         // physical row of the line being written, from the first
  int cursor_at = 0;  // physical row of the cursor
  int end_row = 0;    // physical row where the writing ends
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (i > 0) out += "\r\n";
    out += l.text;
    if (l.cursor) cursor_at = at + cur_col_ / cols;
    end_row = at + std::max(0, (l.cells - 1) / cols);
    at += height(l);
  }
  if (cursor_at > end_row) {
    for (int i = end_row; i < cursor_at; ++i) out += "\r\n";
  } else if (cursor_at < end_row) {
    out += csi(static_cast<unsigned long>(end_row - cursor_at), 'A');
  }
  out += "\r";
  if (cur_col_ % cols > 0) out += csi(static_cast<unsigned long>(cur_col_ % cols), 'C');
  return out;
}

void PlainLines::text(int col, std::string_view text, std::string& out) {
  if (open_) out += '\n';
  out.append(static_cast<std::size_t>(std::max(col, 0)), ' ');
  out += text;
  int cells = 0;
  for (std::size_t i = 0; i < text.size(); i += utf8_char_size(text, i)) ++cells;
  cells_ = std::max(col, 0) + cells;
  open_ = true;
}

void PlainLines::field(int col, std::string& out) {
  if (open_ && col >= cells_) {
    out.append(static_cast<std::size_t>(col - cells_), ' ');
  } else {
    if (open_) out += '\n';
    out.append(static_cast<std::size_t>(col), ' ');
  }
  cells_ = col;
  open_ = true;
}

void PlainLines::end(std::string_view shown, std::string& out) {
  out += shown;
  out += '\n';
  open_ = false;
  cells_ = 0;
}

void PlainLines::written(std::string_view bytes) {
  const std::size_t nl = bytes.rfind('\n');
  if (nl == std::string_view::npos) {
    written_ += bytes;
  } else {
    written_.assign(bytes.substr(nl + 1));
  }
}

std::string PlainLines::again() const { return written_.empty() ? std::string() : "\r" + written_; }

}  // namespace w2d
