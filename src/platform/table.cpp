// dBASE III tables over POSIX descriptors: a window of consecutive rows held in
// memory (read with pread, written back with one pwrite when dirty), the memo
// file in 512-byte blocks, movement, reading and assignment, and writing the
// table back when it is closed. Opening and creation: table_header.cpp.
#include "platform/table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/table_impl.h"
#include "platform/text.h"

namespace w2d {

using table_detail::kMemoBlock;
using table_detail::read_full;
using table_detail::write_at;
using table_detail::write_memo_header;

namespace {

// Caps the row window at 1 MiB of rows, never less than one row (see start_rows); with rows of 100
// bytes that is 10485 rows.
constexpr std::size_t kWindowBytes = 1 << 20;   // rows held for scans and appends
// The first read after a jump fetches this many bytes of rows, 40 rows of 100 bytes, and a read
// that goes on from the window's end doubles from there.
constexpr std::size_t kSmallWindowBytes = 4096;  // rows read for a jump
// Bytes of the memo file read at once by read_memo and kept until a memo write or a zap drops
// them.
constexpr std::size_t kMemoCacheBytes = 1 << 16;
// Ends each memo text, and is written once after the last row of a table that has rows.
constexpr char kEndOfText = '\x1a';

// Field names match ignoring case, byte by byte through upper_byte; names of different lengths
// never match.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_byte(a[i]) != upper_byte(b[i])) return false;
  }
  return true;
}

// Retries while ftruncate is interrupted by a signal; any other errno goes to fail_errno as a
// write failure on `path`.
void truncate_to(int fd, std::uint64_t size, const std::string& path) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) fail_errno("cannot write", path, errno);
  }
}

// Memo blocks a text takes: the text, its 1Ah and at least one more 1Ah, so
// that readers which look for two 1Ah bytes stop at the end of the text too.
std::uint32_t memo_blocks(std::size_t length) {
  // Worked numbers with 512-byte blocks: an empty text takes 1 block, a 510-byte text 1 block (510
  // + 2 = 512), and a 511-byte text 2 blocks.
  return static_cast<std::uint32_t>((length + 2 + kMemoBlock - 1) / kMemoBlock);
}

}  // namespace

inline void Table::Impl::check_dropped() const {
#ifndef NDEBUG
  // Only in debug builds. A table with unwritten changes must be closed, unless more exceptions
  // are in flight than when it was opened, that is, it is being dropped during unwinding.
  if (written() && std::uncaught_exceptions() <= exceptions_at_open) {
    std::fprintf(stderr, "%s: table written to but never closed, its write errors unreported\n",
                 path.c_str());
    std::abort();
  }
#endif
}

void Table::Impl::fail_no_field(int f) const { fail_file(path, "no field number " + std::to_string(f)); }

// Writes rows dirty_lo up to dirty_hi of the window with one pwrite; clean rows between two dirty
// ones are written again too. An empty range (dirty_lo == dirty_hi) writes nothing.
inline void Table::Impl::flush_window() {
  if (dirty_hi > dirty_lo) {
    write_at(fd.get(), win.get() + std::size_t{dirty_lo} * rec_len,
              std::size_t{dirty_hi - dirty_lo} * rec_len, row_offset(win_first + dirty_lo), path);
    dirty_lo = dirty_hi = 0;
  }
}

// Grows the buffer to at least `rows`, at least doubling and never past win_cap, and keeps the
// win_rows rows it already holds; a failed allocation becomes an out-of-memory report naming the
// table.
inline void Table::Impl::reserve_rows(std::uint32_t rows) try {
  if (rows <= win_alloc) return;
  const std::uint32_t n = std::min(win_cap, std::max(rows, win_alloc * 2));
  std::unique_ptr<char[]> grown(new char[std::size_t{n} * rec_len]);
  if (win_rows > 0) std::memcpy(grown.get(), win.get(), std::size_t{win_rows} * rec_len);
  win = std::move(grown);
  win_alloc = n;
} catch (const std::bad_alloc&) {
  fail_out_of_memory("cannot hold the rows of", path);
}

inline char* Table::Impl::row() {
  // The current row is already in the window: no read, no flush.
  if (recno >= win_first && recno - win_first < win_rows) {
    return win.get() + std::size_t{recno - win_first} * rec_len;
  }
  flush_window();
  // Reading on from the window's end doubles the read; a jump reads little,
  // so visiting rows in index order does not read megabytes per row.
  std::uint32_t n = win_small;
  if (win_rows > 0 && recno == win_first + win_rows) n = std::min(win_cap, std::max(win_small, last_load * 2));
  // Never reads past the last row: at recno 95 of 100 at most 6 rows are read.
  n = std::min(n, count - recno + 1);
  // Cleared before growing the buffer so reserve_rows copies no stale rows that are about to be
  // replaced.
  win_rows = 0;
  reserve_rows(n);
  const std::size_t bytes = std::size_t{n} * rec_len;
  // A table file shorter than its row count says is reported as damaged, not read as blank rows.
  if (read_full(fd.get(), win.get(), bytes, row_offset(recno), path) != bytes) {
    fail_file(path, "cannot read row " + std::to_string(recno) + ": the file ends early");
  }
  win_first = recno;
  win_rows = n;
  last_load = n;
  return win.get();
}

// Widens the dirty range to take in the current row and sets `modified`, so finish rewrites the
// header and the end of the file.
inline char* Table::Impl::row_for_write() {
  char* r = row();
  const std::uint32_t i = recno - win_first;
  if (dirty_hi == dirty_lo) {
    dirty_lo = i;
    dirty_hi = i + 1;
  } else {
    dirty_lo = std::min(dirty_lo, i);
    dirty_hi = std::max(dirty_hi, i + 1);
  }
  modified = true;
  return r;
}

inline void Table::Impl::flush_memos() {
  if (pending.empty()) return;
  need_memo();
  memo_out.clear();
  // Texts pending for one row sit in consecutive blocks from the first one's (set_memo lays them
  // out so), so a single write at that block stores them all, each padded with 1Ah to its whole
  // blocks.
  const std::uint32_t first = pending.front().block;
  for (const Pending& p : pending) {
    memo_out.append(p.text);
    memo_out.append(std::size_t{memo_blocks(p.text.size())} * kMemoBlock - p.text.size(), kEndOfText);
  }
  write_at(memo_fd.get(), memo_out.data(), memo_out.size(), std::uint64_t{first} * kMemoBlock, memo_path);
  // The cache may hold blocks just overwritten, so it is dropped.
  memo_cache_len = 0;
  pending.clear();
  pending_recno = 0;
  // memo_next has moved on; finish writes it into the memo header.
  memo_header_dirty = true;
}

// A text runs up to its end mark, so one without any (a damaged memo file)
// is as long as the rest of the file, and may not fit in memory.
inline std::string Table::Impl::read_memo(std::uint32_t block) try {
  need_memo();
  std::string out;
  std::uint64_t off = std::uint64_t{block} * kMemoBlock;
  if (memo_cache.empty()) memo_cache.resize(kMemoCacheBytes);
  for (;;) {
    // On a miss the cache is reloaded from the start of the block holding `off`, up to 64 KiB.
    if (off < memo_cache_off || off >= memo_cache_off + memo_cache_len) {
      memo_cache_off = off - off % kMemoBlock;
      memo_cache_len = read_full(memo_fd.get(), memo_cache.data(), kMemoCacheBytes, memo_cache_off, memo_path);
      if (off >= memo_cache_off + memo_cache_len) return out;  // the file ends without 1Ah
    }
    const char* begin = memo_cache.data() + (off - memo_cache_off);
    const std::size_t avail = memo_cache_len - static_cast<std::size_t>(off - memo_cache_off);
    // Searches only the cached bytes; a text that runs past them is appended whole and the loop
    // goes on at the cache's end.
    const void* end = std::memchr(begin, kEndOfText, avail);
    if (end != nullptr) {
      out.append(begin, static_cast<const char*>(end));
      return out;
    }
    out.append(begin, avail);
    off += avail;
  }
} catch (const std::bad_alloc&) {
  fail_out_of_memory("cannot read", memo_path);
}

// Order matters: rows and memos are written first, then the header with the final row count, then
// one 1Ah after the last row (none for an empty table), and the file is cut just after it so rows
// removed by pack or zap do not remain.
inline void Table::Impl::finish() {
  flush_all();
  if (modified) {
    write_header();
    std::uint64_t end = row_offset(count + 1);
    if (count > 0) {
      const char eof = kEndOfText;
      write_at(fd.get(), &eof, 1, end, path);
      ++end;
    }
    truncate_to(fd.get(), end, path);
  }
  if (memo_header_dirty && memo_fd) write_memo_header(memo_fd.get(), memo_next, memo_path);
}

// The blank row is all spaces, so an appended row begins as not deleted. Both window sizes are at
// least one row even when a row is longer than the byte budget.
void Table::Impl::start_rows() {
  blank.assign(rec_len, ' ');
  win_cap = static_cast<std::uint32_t>(std::max<std::size_t>(1, kWindowBytes / rec_len));
  win_small = static_cast<std::uint32_t>(std::max<std::size_t>(1, kSmallWindowBytes / rec_len));
  recno = 1;
}

Table::Table(Table&&) noexcept = default;
// The table this object held is finished first, and any error of that write is lost, as in the
// destructor.
Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    drop();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Table::~Table() { drop(); }

// Finishes the table without reporting errors; only close() throws them.
void Table::drop() noexcept {
  if (!impl_) return;
  impl_->check_dropped();
  try {
    impl_->finish();
  } catch (...) {
    // Reported only by an explicit close().
  }
}

void Table::close() {
  if (!impl_) return;
  // The Table is empty from here on, so a throw from finish or from the checks below leaves
  // nothing to finish a second time.
  std::unique_ptr<Impl> t = std::move(impl_);
  t->finish();
  // Both descriptors are closed before either error is reported, and a memo error is reported
  // first.
  const int table_error = t->fd.close();
  const int memo_error = t->memo_fd.close();
  if (memo_error != 0) fail_errno("cannot write", t->memo_path, memo_error);
  if (table_error != 0) fail_errno("cannot write", t->path, table_error);
}

const std::string& Table::path() const { return impl_->path; }
const std::vector<Field>& Table::fields() const { return impl_->fields; }

// Returns -1 when no field has the name; field() turns that into an error.
int Table::find_field(std::string_view name) const {
  const auto& fs = impl_->fields;
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (same_name(fs[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

int Table::field(std::string_view name) const {
  const int f = find_field(name);
  if (f < 0) fail_file(impl_->path, "no field " + upper(name));
  return f;
}

// `types` lists the accepted type letters, for example "CM" for character or memo.
int Table::field(std::string_view name, std::string_view types) const {
  const int f = field(name);
  const char type = impl_->fields[static_cast<std::size_t>(f)].type;
  if (types.find(type) == std::string_view::npos) {
    fail_file(impl_->path, "field " + upper(name) + " has type " + std::string(1, type) +
                               ", expected one of " + std::string(types));
  }
  return f;
}

std::uint32_t Table::count() const { return impl_->count; }
std::uint32_t Table::recno() const { return impl_->recno; }
// Row count + 1 is the end position; go_to sends 0 and numbers past the end there, and skip stops
// there.
bool Table::eof() const { return impl_->recno > impl_->count; }
void Table::go_top() { impl_->recno = 1; }
void Table::go_to(std::uint32_t recno) {
  impl_->recno = recno == 0 || recno > impl_->count ? impl_->count + 1 : recno;
}
void Table::skip() {
  if (impl_->recno <= impl_->count) ++impl_->recno;
}

std::string_view Table::raw(int field) const {
  impl_->check_field(field);
  const Field& f = impl_->fields[static_cast<std::size_t>(field)];
  return std::string_view(impl_->current() + f.offset, static_cast<std::size_t>(f.width));
}

std::string_view Table::text(int field) const { return rtrim(raw(field)); }

// Float fields of other programs may hold an exponent.
double Table::number(int field) const { return leading_number(raw(field), true); }

std::string Table::memo(int field) const {
  Impl& t = *impl_;
  const std::string_view r = raw(field);
  // At the end position there is no row and so no text.
  if (t.recno > t.count) return {};
  // Texts assigned to this row but not yet written to the memo file are answered from memory.
  if (t.pending_recno == t.recno) {
    for (const Impl::Pending& p : t.pending) {
      if (p.field == field) return p.text;
    }
  }
  std::uint64_t block = 0;
  std::size_t i = 0;
  while (i < r.size() && r[i] == ' ') ++i;
  // The field holds a block number right-aligned in spaces: "         7" gives block 7.
  for (; i < r.size() && r[i] >= '0' && r[i] <= '9'; ++i) block = block * 10 + static_cast<unsigned>(r[i] - '0');
  // A blank field, 0 or a number past 32 bits means no text.
  if (block == 0 || block > 0xffffffffu) return {};
  return t.read_memo(static_cast<std::uint32_t>(block));
}

bool Table::deleted() const { return impl_->current()[0] == '*'; }

std::string_view Table::record() const { return std::string_view(impl_->current(), impl_->rec_len); }

void Table::set_text(int field, std::string_view value) {
  Impl& t = *impl_;
  t.check_field(field);
  if (t.recno > t.count) return;
  const Field& f = t.fields[static_cast<std::size_t>(field)];
  char* p = t.row_for_write() + f.offset;
  const auto w = static_cast<std::size_t>(f.width);
  // The head of `value` that utf8_head keeps within the width; the rest of the field is filled
  // with spaces.
  const std::size_t n = utf8_head(value, w).size();
  if (n != 0) std::memcpy(p, value.data(), n);  // an empty view may have no data
  std::memset(p + n, ' ', w - n);
}

void Table::set_number(int field, double value) {
  Impl& t = *impl_;
  t.check_field(field);
  if (t.recno > t.count) return;
  const Field& f = t.fields[static_cast<std::size_t>(field)];
  t.num_buf.clear();
  append_num(t.num_buf, value, f.width, f.decimals);
  char* p = t.row_for_write() + f.offset;
  const auto w = static_cast<std::size_t>(f.width);
  // Right-aligned: width 6 and "12.50" give " 12.50".
  const std::size_t n = std::min(w, t.num_buf.size());
  std::memset(p, ' ', w - n);
  std::memcpy(p + (w - n), t.num_buf.data(), n);
}

void Table::set_memo(int field, std::string_view value) {
  Impl& t = *impl_;
  t.check_field(field);
  if (t.recno > t.count) return;
  t.need_memo();
  // Pending texts belong to one row only; moving on to another row writes the last row's out
  // first.
  if (t.pending_recno != t.recno) {
    t.flush_memos();
    t.pending_recno = t.recno;
  }
  // Lay the row's pending texts out again from the first of their blocks, so
  // a text assigned anew takes the place of the one it replaces.
  std::uint32_t block = t.pending.empty() ? t.memo_next : t.pending.front().block;
  auto it = std::find_if(t.pending.begin(), t.pending.end(),
                         [field](const Impl::Pending& p) { return p.field == field; });
  if (it == t.pending.end()) {
    t.pending.push_back(Impl::Pending{field, 0, std::string(value)});
  } else {
    it->text.assign(value.data(), value.size());
  }
  char* rowp = t.row_for_write();
  // Worked layout from block 7: text A of 600 bytes takes blocks 7-8 and B goes to 9; assigning A
  // anew with 100 bytes puts A at 7 and B at 8.
  for (Impl::Pending& p : t.pending) {
    p.block = block;
    const Field& f = t.fields[static_cast<std::size_t>(p.field)];
    char digits[16];
    // Right-aligns the block number in the field's width, as memo() parses it.
    const int n = std::snprintf(digits, sizeof digits, "%*u", f.width, block);
    std::memcpy(rowp + f.offset, digits, std::min(static_cast<std::size_t>(n), static_cast<std::size_t>(f.width)));
    block += memo_blocks(p.text.size());
  }
  t.memo_next = block;
}

void Table::set_deleted(bool deleted) {
  Impl& t = *impl_;
  if (t.recno > t.count) return;
  t.row_for_write()[0] = deleted ? '*' : ' ';
}

void Table::set_record(std::string_view record) {
  Impl& t = *impl_;
  if (t.recno > t.count) return;
  char* p = t.row_for_write();
  // The whole row, deletion byte included; a shorter record is padded with spaces and a longer one
  // cut to the row length.
  const std::size_t n = std::min(record.size(), t.rec_len);
  if (n != 0) std::memcpy(p, record.data(), n);
  std::memset(p + n, ' ', t.rec_len - n);
}

void Table::append_blank() {
  Impl& t = *impl_;
  if (t.count == 0xffffffffu) fail_file(t.path, "cannot append: too many rows");
  const std::uint32_t r = t.count + 1;
  // The window grows in place when it ends at the last row and has room; otherwise it is written
  // out and a new window begins at the new row.
  if (!(t.win_rows > 0 && r == t.win_first + t.win_rows && t.win_rows < t.win_cap)) {
    t.flush_window();
    t.win_first = r;
    t.win_rows = 0;
  }
  t.reserve_rows(t.win_rows + 1);
  std::memcpy(t.win.get() + std::size_t{t.win_rows} * t.rec_len, t.blank.data(), t.rec_len);
  ++t.win_rows;
  // A later read that goes on from the window's end doubles from its current size.
  t.last_load = t.win_rows;
  t.count = r;
  t.recno = r;
  // Marks the new row dirty, so it reaches the file even if nothing is assigned to it.
  t.row_for_write();
}

void Table::zap() {
  Impl& t = *impl_;
  // Pending memos and dirty rows are discarded, not written.
  t.pending.clear();
  t.pending_recno = 0;
  t.dirty_lo = t.dirty_hi = 0;
  t.win_rows = 0;
  t.win_first = 1;
  t.count = 0;
  t.recno = 1;
  t.modified = true;
  truncate_to(t.fd.get(), t.header_len, t.path);
  if (!t.memo_path.empty()) {
    if (!t.memo_fd) t.memo_fd = create_new_file(t.memo_path, O_RDWR);
    // The memo file is cut to its header, and texts start again at block 1; block 0 is the
    // header's.
    truncate_to(t.memo_fd.get(), 4, t.memo_path);
    t.memo_next = 1;
    t.memo_header_dirty = true;
    t.memo_cache_len = 0;
    write_memo_header(t.memo_fd.get(), t.memo_next, t.memo_path);
  }
}

void Table::pack() {
  Impl& t = *impl_;
  t.flush_all();
  // win_rows stays 0 throughout, so the buffer used below is never taken for loaded rows, and the
  // next row() reads afresh.
  t.win_rows = 0;
  t.win_first = 1;
  t.reserve_rows(std::min(t.win_cap, t.count));
  std::uint32_t kept = 0;
  for (std::uint32_t r = 1; r <= t.count;) {
    const std::uint32_t n = std::min(t.win_cap, t.count - r + 1);
    const std::size_t bytes = std::size_t{n} * t.rec_len;
    if (read_full(t.fd.get(), t.win.get(), bytes, t.row_offset(r), t.path) != bytes) {
      fail_file(t.path, "cannot read row " + std::to_string(r) + ": the file ends early");
    }
    std::uint32_t out = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const char* src = t.win.get() + std::size_t{i} * t.rec_len;
      if (src[0] == '*') continue;
      if (out != i) std::memmove(t.win.get() + std::size_t{out} * t.rec_len, src, t.rec_len);
      ++out;
    }
    // Rows kept are written at kept + 1, never past the chunk just read. A chunk is skipped when
    // nothing before it or in it was deleted, as it already stands in place.
    if (out > 0 && (kept + 1 != r || out != n)) {
      write_at(t.fd.get(), t.win.get(), std::size_t{out} * t.rec_len, t.row_offset(kept + 1), t.path);
    }
    kept += out;
    r += n;
  }
  if (kept != t.count) {
    // With win_cap 100, 250 rows and row 30 deleted, 249 rows remain and the file is cut just
    // after row 249.
    t.count = kept;
    t.modified = true;
    truncate_to(t.fd.get(), t.row_offset(kept + 1), t.path);
  }
  t.recno = 1;
}

void Table::copy_to(const std::string& path) {
  Impl& t = *impl_;
  t.flush_all();
  std::vector<FieldSpec> specs;
  std::vector<int> memo_fields;
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    const Field& f = t.fields[i];
    specs.push_back(FieldSpec{f.name, f.type, f.width, f.decimals});
    if (f.type == 'M') memo_fields.push_back(static_cast<int>(i));
  }
  Table out = create_table(path, specs);
  const std::uint32_t saved = t.recno;
  for (t.recno = 1; t.recno <= t.count; ++t.recno) {
    out.append_blank();
    // Copies the raw row, deletion flag and memo block numbers included; set_memo below replaces
    // those numbers with blocks of the new memo file.
    out.set_record(std::string_view(t.row(), t.rec_len));
    for (int f : memo_fields) {
      // A blank memo field has no text and stays blank in the copy.
      if (!rtrim(raw(f)).empty()) {
        out.set_memo(f, memo(f));
      }
    }
  }
  t.recno = saved;
  // Reports the copy's write errors here rather than dropping them in its destructor.
  out.close();
}

}  // namespace w2d
