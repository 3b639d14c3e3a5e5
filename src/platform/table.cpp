// dBASE III tables over POSIX descriptors: a window of consecutive rows held in
// memory (read with pread, written back with one pwrite when dirty), the memo
// file in 512-byte blocks, and the table-definition operations.
#include "platform/table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_order.h"
#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/text.h"

namespace w2d {

using posix::UniqueFd;

namespace {

constexpr std::size_t kWindowBytes = 1 << 20;   // rows held for scans and appends
constexpr std::size_t kSmallWindowBytes = 4096;  // rows read for a jump
constexpr std::size_t kMemoBlock = 512;
constexpr std::size_t kMemoCacheBytes = 1 << 16;
constexpr char kEndOfText = '\x1a';

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_byte(a[i]) != upper_byte(b[i])) return false;
  }
  return true;
}

// The name's extension starts at the last dot of its last component.
std::size_t extension_pos(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

std::string table_name(const std::string& path) {
  return extension_pos(path) == std::string::npos ? path + ".dbf" : path;
}

std::string memo_name(const std::string& table_path) {
  const std::size_t dot = extension_pos(table_path);
  return (dot == std::string::npos ? table_path : table_path.substr(0, dot)) + ".dbt";
}

void write_at(int fd, const char* p, std::size_t n, std::uint64_t offset, const std::string& path) {
  if (const int err = posix::write_all_at(fd, std::string_view(p, n), offset); err != 0) {
    fail_errno("cannot write", path, err);
  }
}

// Writes the memo file's header: the number of the next free block.
void write_memo_header(int fd, std::uint32_t next_block, const std::string& path) {
  char h[4];
  put_u32(h, next_block);
  write_at(fd, h, sizeof h, 0, path);
}

// Reads up to n bytes at offset; fewer only at the end of the file.
std::size_t read_full(int fd, char* p, std::size_t n, std::uint64_t offset, const std::string& path) {
  std::size_t got = 0;
  if (const int err = posix::read_full_at(fd, p, n, offset, got); err != 0) fail_errno("cannot read", path, err);
  return got;
}

void truncate_to(int fd, std::uint64_t size, const std::string& path) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) fail_errno("cannot write", path, errno);
  }
}

// Memo blocks a text takes: the text, its 1Ah and at least one more 1Ah, so
// that readers which look for two 1Ah bytes stop at the end of the text too.
std::uint32_t memo_blocks(std::size_t length) {
  return static_cast<std::uint32_t>((length + 2 + kMemoBlock - 1) / kMemoBlock);
}

void today(char* ymd) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  ymd[0] = static_cast<char>(tm.tm_year & 0xff);
  ymd[1] = static_cast<char>(tm.tm_mon + 1);
  ymd[2] = static_cast<char>(tm.tm_mday);
}

// Reports an open that failed with `errnum`. Opening without following links
// fails with ELOOP on a symbolic link, whose message would speak of a loop.
[[noreturn]] void fail_open(const std::string& path, int errnum) {
  if (errnum == ELOOP) throw Error("cannot open " + path + ": a symbolic link (not followed)");
  fail_errno("cannot open", path, errnum);
}

std::string not_a_table(std::string_view why) { return "not a dBASE table (" + std::string(why) + ")"; }

}  // namespace

struct Table::Impl {
  std::string path;
  std::string memo_path;
  UniqueFd fd;
  UniqueFd memo_fd;
  int memo_errno = 0;  // why the memo file could not be opened
  std::vector<Field> fields;
  unsigned char version = 3;
  std::size_t header_len = 0;
  std::size_t rec_len = 0;
  std::uint32_t count = 0;
  std::uint32_t recno = 1;
  bool modified = false;
  std::string blank;  // the blank record, read at the end

  // Window of rows win_first .. win_first + win_rows - 1.
  std::unique_ptr<char[]> win;  // win_alloc rows, grown up to win_cap
  std::uint32_t win_alloc = 0;
  std::uint32_t win_cap = 0;
  std::uint32_t win_small = 1;
  std::uint32_t win_first = 1;
  std::uint32_t win_rows = 0;
  std::uint32_t last_load = 0;
  std::uint32_t dirty_lo = 0, dirty_hi = 0;  // dirty rows within the window

  // Memo file. Texts assigned to one row stay in memory until a text is
  // assigned to another row or the table is flushed, so a text assigned
  // again replaces the earlier one instead of leaving it behind.
  std::uint32_t memo_next = 1;
  bool memo_header_dirty = false;
  struct Pending {
    int field;
    std::uint32_t block;
    std::string text;
  };
  std::uint32_t pending_recno = 0;
  std::vector<Pending> pending;
  std::string memo_out;
  std::vector<char> memo_cache;
  std::uint64_t memo_cache_off = 0;
  std::size_t memo_cache_len = 0;

  std::string num_buf;

  // Exceptions in flight when the table was opened: a table dropped while
  // more are in flight goes down with an error that is already on its way.
  int exceptions_at_open = std::uncaught_exceptions();

  bool written() const { return modified || memo_header_dirty || !pending.empty(); }

  // A table that was written to must be closed explicitly: only close()
  // reports the errors of the last writes. Debug builds stop a program that
  // drops one on an ordinary path, so that tests find the missing close().
  void check_dropped() const {
#ifndef NDEBUG
    if (written() && std::uncaught_exceptions() <= exceptions_at_open) {
      std::fprintf(stderr, "%s: table written to but never closed, its write errors unreported\n",
                   path.c_str());
      std::abort();
    }
#endif
  }

  std::uint64_t row_offset(std::uint32_t r) const {
    return header_len + static_cast<std::uint64_t>(r - 1) * rec_len;
  }

  void flush_window() {
    if (dirty_hi > dirty_lo) {
      write_at(fd.get(), win.get() + std::size_t{dirty_lo} * rec_len,
                std::size_t{dirty_hi - dirty_lo} * rec_len, row_offset(win_first + dirty_lo), path);
      dirty_lo = dirty_hi = 0;
    }
  }

  // Room for `rows` rows, keeping the rows held; small tables never take
  // the whole window.
  void reserve_rows(std::uint32_t rows) try {
    if (rows <= win_alloc) return;
    const std::uint32_t n = std::min(win_cap, std::max(rows, win_alloc * 2));
    std::unique_ptr<char[]> grown(new char[std::size_t{n} * rec_len]);
    if (win_rows > 0) std::memcpy(grown.get(), win.get(), std::size_t{win_rows} * rec_len);
    win = std::move(grown);
    win_alloc = n;
  } catch (const std::bad_alloc&) {
    fail_out_of_memory("cannot hold the rows of", path);
  }

  // The current row (1 <= recno <= count), loaded into the window if needed.
  char* row() {
    if (recno >= win_first && recno - win_first < win_rows) {
      return win.get() + std::size_t{recno - win_first} * rec_len;
    }
    flush_window();
    // Reading on from the window's end doubles the read; a jump reads little,
    // so visiting rows in index order does not read megabytes per row.
    std::uint32_t n = win_small;
    if (win_rows > 0 && recno == win_first + win_rows) n = std::min(win_cap, std::max(win_small, last_load * 2));
    n = std::min(n, count - recno + 1);
    win_rows = 0;
    reserve_rows(n);
    const std::size_t bytes = std::size_t{n} * rec_len;
    if (read_full(fd.get(), win.get(), bytes, row_offset(recno), path) != bytes) {
      fail_file(path, "cannot read row " + std::to_string(recno) + ": the file ends early");
    }
    win_first = recno;
    win_rows = n;
    last_load = n;
    return win.get();
  }

  char* row_for_write() {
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

  const char* current() { return recno > count ? blank.data() : row(); }

  void check_field(int f) const {
    if (f < 0 || static_cast<std::size_t>(f) >= fields.size()) {
      fail_file(path, "no field number " + std::to_string(f));
    }
  }

  void need_memo() {
    if (!memo_fd) fail_open(memo_path, memo_errno != 0 ? memo_errno : ENOENT);
  }

  // Writes the pending texts, each from the start of its block, followed by
  // 1Ah bytes up to the end of its last block.
  void flush_memos() {
    if (pending.empty()) return;
    need_memo();
    memo_out.clear();
    const std::uint32_t first = pending.front().block;
    for (const Pending& p : pending) {
      memo_out.append(p.text);
      memo_out.append(std::size_t{memo_blocks(p.text.size())} * kMemoBlock - p.text.size(), kEndOfText);
    }
    write_at(memo_fd.get(), memo_out.data(), memo_out.size(), std::uint64_t{first} * kMemoBlock, memo_path);
    memo_cache_len = 0;
    pending.clear();
    pending_recno = 0;
    memo_header_dirty = true;
  }

  void flush_all() {
    flush_memos();
    flush_window();
  }

  // A text runs up to its end mark, so one without any (a damaged memo file)
  // is as long as the rest of the file, and may not fit in memory.
  std::string read_memo(std::uint32_t block) try {
    need_memo();
    std::string out;
    std::uint64_t off = std::uint64_t{block} * kMemoBlock;
    if (memo_cache.empty()) memo_cache.resize(kMemoCacheBytes);
    for (;;) {
      if (off < memo_cache_off || off >= memo_cache_off + memo_cache_len) {
        memo_cache_off = off - off % kMemoBlock;
        memo_cache_len = read_full(memo_fd.get(), memo_cache.data(), kMemoCacheBytes, memo_cache_off, memo_path);
        if (off >= memo_cache_off + memo_cache_len) return out;  // the file ends without 1Ah
      }
      const char* begin = memo_cache.data() + (off - memo_cache_off);
      const std::size_t avail = memo_cache_len - static_cast<std::size_t>(off - memo_cache_off);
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

  void write_header() {
    char h[8];
    h[0] = static_cast<char>(version);
    today(h + 1);
    put_u32(h + 4, count);
    write_at(fd.get(), h, sizeof h, 0, path);
  }

  // Writes everything back; the header, the end-of-file byte and the file's
  // length only when the table changed, so a table that is only read stays
  // as it was.
  void finish() {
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
};

namespace {

// How the files of a table are opened: `own`, only the program's own file
// (no link followed, no file with another name); `writable`, for writing too.
struct OpenMode {
  bool own;
  bool writable;
};

// A file that has another name as well is written only through its own name:
// writing it would change what the other name holds.
void check_own_file(const struct stat& st, const std::string& path, OpenMode mode) {
  if (mode.own && mode.writable && st.st_nlink > 1) {
    throw Error("cannot open " + path + ": a file of more than one name (hard link)");
  }
}

void lock_table(Table::Impl& t) {
  if (::flock(t.fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) fail_file(t.path, "in use by another program");
    fail_errno("cannot lock", t.path, errno);
  }
}

// Reads the header of the open table file t.fd and opens its memo file,
// unless t.memo_fd is open already.
void load_table(Table::Impl& t, OpenMode mode) {
  struct stat st {};
  if (::fstat(t.fd.get(), &st) != 0) fail_errno("cannot open", t.path, errno);
  if (S_ISDIR(st.st_mode)) fail_errno("cannot open", t.path, EISDIR);
  if (!S_ISREG(st.st_mode)) fail_file(t.path, "not a dBASE table (not a regular file)");
  check_own_file(st, t.path, mode);
  const auto size = static_cast<std::uint64_t>(st.st_size);

  unsigned char h[32];
  if (read_full(t.fd.get(), reinterpret_cast<char*>(h), 32, 0, t.path) != 32) {
    fail_file(t.path, not_a_table("shorter than a header"));
  }
  switch (h[0]) {
    case 0x03: case 0x83: case 0x30: case 0x31: case 0x8B: case 0xF5: break;
    default: fail_file(t.path, not_a_table("unknown version byte"));
  }
  t.version = h[0];
  t.count = get_u32(h + 4);
  t.header_len = get_u16(h + 8);
  t.rec_len = get_u16(h + 10);
  if (t.header_len < 65) fail_file(t.path, not_a_table("header too short for a field"));
  if (t.header_len > size) fail_file(t.path, not_a_table("header longer than the file"));

  std::string desc(t.header_len - 32, '\0');
  if (read_full(t.fd.get(), desc.data(), desc.size(), 32, t.path) != desc.size()) {
    fail_file(t.path, not_a_table("header longer than the file"));
  }
  std::size_t pos = 0;
  std::size_t offset = 1;
  while (pos < desc.size() && desc[pos] != '\x0d') {
    if (pos + 32 > desc.size()) fail_file(t.path, not_a_table("field descriptors run past the header"));
    const auto* d = reinterpret_cast<const unsigned char*>(desc.data() + pos);
    Field f;
    std::size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    f.name = upper(std::string_view(desc.data() + pos, n));
    f.type = upper_byte(static_cast<char>(d[11]));
    f.width = d[16];
    f.decimals = d[17];
    f.offset = offset;
    if (f.name.empty()) fail_file(t.path, not_a_table("a field without name"));
    if (f.width == 0) fail_file(t.path, not_a_table("field " + f.name + " has width 0"));
    offset += static_cast<std::size_t>(f.width);
    t.fields.push_back(std::move(f));
    pos += 32;
  }
  if (pos >= desc.size()) fail_file(t.path, not_a_table("no end of the field descriptors"));
  if (t.fields.empty()) fail_file(t.path, not_a_table("no fields"));
  if (offset != t.rec_len) {
    fail_file(t.path, not_a_table(("record length " + std::to_string(t.rec_len) +
                                   " does not match its fields")));
  }
  if (t.header_len + std::uint64_t{t.count} * t.rec_len > size) {
    fail_file(t.path, not_a_table(("record count " + std::to_string(t.count) +
                                   " runs past the end of the file")));
  }

  t.blank.assign(t.rec_len, ' ');
  t.win_cap = static_cast<std::uint32_t>(std::max<std::size_t>(1, kWindowBytes / t.rec_len));
  t.win_small = static_cast<std::uint32_t>(std::max<std::size_t>(1, kSmallWindowBytes / t.rec_len));
  t.recno = 1;

  const bool has_memo = std::any_of(t.fields.begin(), t.fields.end(),
                                    [](const Field& f) { return f.type == 'M'; });
  if (has_memo) {
    t.memo_path = memo_name(t.path);
    if (!t.memo_fd) {
      const int flags = (mode.writable ? O_RDWR : O_RDONLY) | (mode.own ? O_NOFOLLOW : 0) | O_CLOEXEC;
      t.memo_fd = UniqueFd(::open(t.memo_path.c_str(), flags));
    }
    if (!t.memo_fd) {
      t.memo_errno = errno;
    } else {
      unsigned char m[4];
      struct stat ms {};
      if (::fstat(t.memo_fd.get(), &ms) != 0) fail_errno("cannot open", t.memo_path, errno);
      check_own_file(ms, t.memo_path, mode);
      if (read_full(t.memo_fd.get(), reinterpret_cast<char*>(m), 4, 0, t.memo_path) != 4) {
        fail_file(t.memo_path, "not a memo file (shorter than its header)");
      }
      // New texts go to the next free block; a number outside the file is
      // taken as the first block after the file's end.
      const auto msize = static_cast<std::uint64_t>(ms.st_size);
      const std::uint64_t after_end = std::max<std::uint64_t>(1, (msize + kMemoBlock - 1) / kMemoBlock);
      const std::uint32_t next = get_u32(m);
      t.memo_next = next >= 1 && next <= after_end ? next : static_cast<std::uint32_t>(after_end);
    }
  }
}

// Creates a table or memo file anew (see create_new_file). An entry of that
// name that is neither a file, a link nor a folder (a device, a pipe) is not
// written into: the run ends with "<path>: <problem> (not a regular file)".
UniqueFd create_table_file(const std::string& path, std::string_view problem) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) {
    fail_file(path, std::string(problem) + " (not a regular file)");
  }
  return create_new_file(path, O_RDWR);
}

void open_table(Table::Impl& t, const std::string& given, Table::Access access) {
  t.path = table_name(given);
  OpenMode mode{access == Table::Access::kUpdate, access == Table::Access::kUpdate};
  const int no_link = mode.own ? O_NOFOLLOW : 0;
  if (mode.writable) {
    t.fd = UniqueFd(::open(t.path.c_str(), O_RDWR | no_link | O_CLOEXEC));
    if (!t.fd && (errno == EACCES || errno == EROFS)) mode.writable = false;
  }
  if (!mode.writable) t.fd = UniqueFd(::open(t.path.c_str(), O_RDONLY | no_link | O_CLOEXEC));
  if (!t.fd) fail_open(t.path, errno);
  lock_table(t);
  load_table(t, mode);
}

// The header of a new, empty table from normalised fields.
std::string new_table_header(const std::string& path, const std::vector<FieldSpec>& specs) {
  const bool has_memo = std::any_of(specs.begin(), specs.end(),
                                    [](const FieldSpec& f) { return f.type == 'M'; });
  std::size_t rec_len = 1;
  for (const FieldSpec& f : specs) rec_len += static_cast<std::size_t>(f.width);
  const std::size_t header_len = 32 * specs.size() + 33;
  if (specs.empty()) fail_file(path, "cannot create a table without fields");
  if (rec_len > 0xffff || header_len > 0xffff) fail_file(path, "cannot create: record too long");

  std::string out(header_len, '\0');
  out[0] = static_cast<char>(has_memo ? 0x83 : 0x03);
  today(&out[1]);
  put_u32(&out[4], 0);
  put_u16(&out[8], static_cast<std::uint32_t>(header_len));
  put_u16(&out[10], static_cast<std::uint32_t>(rec_len));
  out[31] = 1;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    char* d = &out[32 + 32 * i];
    std::memcpy(d, specs[i].name.data(), specs[i].name.size());
    d[11] = specs[i].type;
    d[16] = static_cast<char>(specs[i].width);
    d[17] = static_cast<char>(specs[i].decimals);
  }
  out[header_len - 1] = '\x0d';
  return out;
}

std::vector<FieldSpec> normalise(const std::string& path, const std::vector<FieldSpec>& given) {
  std::vector<FieldSpec> specs;
  specs.reserve(given.size());
  for (const FieldSpec& g : given) {
    FieldSpec f;
    f.name = upper(alltrim(std::string_view(g.name).substr(0, 10)));
    f.type = upper_byte(g.type);
    f.width = g.width;
    f.decimals = g.decimals;
    if (f.type == 'M') {
      f.width = 10;
      f.decimals = 0;
    }
    if (f.name.empty()) fail_file(path, "cannot create a field without name");
    if (f.width < 1 || f.width > 255) {
      fail_file(path, "cannot create field " + f.name + " of width " + std::to_string(f.width));
    }
    if (f.decimals < 0 || f.decimals > 255) {
      fail_file(path, "cannot create field " + f.name + " with " + std::to_string(f.decimals) + " decimals");
    }
    specs.push_back(std::move(f));
  }
  return specs;
}

}  // namespace

Table::Table(const std::string& path, Access access) : impl_(std::make_unique<Impl>()) {
  open_table(*impl_, path, access);
}
Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    drop();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Table::~Table() { drop(); }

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
  std::unique_ptr<Impl> t = std::move(impl_);
  t->finish();
  const int table_error = t->fd.close();
  const int memo_error = t->memo_fd.close();
  if (memo_error != 0) fail_errno("cannot write", t->memo_path, memo_error);
  if (table_error != 0) fail_errno("cannot write", t->path, table_error);
}

const std::string& Table::path() const { return impl_->path; }
const std::vector<Field>& Table::fields() const { return impl_->fields; }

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
  if (t.recno > t.count) return {};
  if (t.pending_recno == t.recno) {
    for (const Impl::Pending& p : t.pending) {
      if (p.field == field) return p.text;
    }
  }
  std::uint64_t block = 0;
  std::size_t i = 0;
  while (i < r.size() && r[i] == ' ') ++i;
  for (; i < r.size() && r[i] >= '0' && r[i] <= '9'; ++i) block = block * 10 + static_cast<unsigned>(r[i] - '0');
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
  const std::size_t n = std::min(w, t.num_buf.size());
  std::memset(p, ' ', w - n);
  std::memcpy(p + (w - n), t.num_buf.data(), n);
}

void Table::set_memo(int field, std::string_view value) {
  Impl& t = *impl_;
  t.check_field(field);
  if (t.recno > t.count) return;
  t.need_memo();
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
  for (Impl::Pending& p : t.pending) {
    p.block = block;
    const Field& f = t.fields[static_cast<std::size_t>(p.field)];
    char digits[16];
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
  const std::size_t n = std::min(record.size(), t.rec_len);
  if (n != 0) std::memcpy(p, record.data(), n);
  std::memset(p + n, ' ', t.rec_len - n);
}

void Table::append_blank() {
  Impl& t = *impl_;
  if (t.count == 0xffffffffu) fail_file(t.path, "cannot append: too many rows");
  const std::uint32_t r = t.count + 1;
  if (!(t.win_rows > 0 && r == t.win_first + t.win_rows && t.win_rows < t.win_cap)) {
    t.flush_window();
    t.win_first = r;
    t.win_rows = 0;
  }
  t.reserve_rows(t.win_rows + 1);
  std::memcpy(t.win.get() + std::size_t{t.win_rows} * t.rec_len, t.blank.data(), t.rec_len);
  ++t.win_rows;
  t.last_load = t.win_rows;
  t.count = r;
  t.recno = r;
  t.row_for_write();
}

void Table::zap() {
  Impl& t = *impl_;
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
    if (!t.memo_fd) t.memo_fd = create_table_file(t.memo_path, "not a memo file");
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
    if (out > 0 && (kept + 1 != r || out != n)) {
      write_at(t.fd.get(), t.win.get(), std::size_t{out} * t.rec_len, t.row_offset(kept + 1), t.path);
    }
    kept += out;
    r += n;
  }
  if (kept != t.count) {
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
    out.set_record(std::string_view(t.row(), t.rec_len));
    for (int f : memo_fields) {
      if (!rtrim(raw(f)).empty()) {
        out.set_memo(f, memo(f));
      }
    }
  }
  t.recno = saved;
  out.close();
}

void Table::copy_structure(const std::string& path) const {
  std::vector<FieldSpec> specs;
  for (const Field& f : impl_->fields) specs.push_back(FieldSpec{f.name, f.type, f.width, f.decimals});
  create_table(path, specs).close();
}

void Table::copy_structure_extended(const std::string& path) const {
  Table out = create_structure_table(path);
  const int name = out.field("field_name");
  const int type = out.field("field_type");
  const int len = out.field("field_len");
  const int dec = out.field("field_dec");
  for (const Field& f : impl_->fields) {
    out.append_blank();
    out.set_text(name, f.name);
    out.set_text(type, std::string_view(&f.type, 1));
    out.set_number(len, f.width);
    out.set_number(dec, 0);
  }
  out.close();
}

Table create_table(const std::string& path, const std::vector<FieldSpec>& fields) {
  const std::string name = table_name(path);
  const std::string header = new_table_header(name, normalise(name, fields));
  const bool has_memo = header[0] == '\x83';
  struct stat st {};
  const bool replacing = ::lstat(name.c_str(), &st) == 0;

  // The new files are opened once, from their creation on, so that nothing
  // can take their place between writing them and using them.
  auto t = std::make_unique<Table::Impl>();
  t->path = name;
  t->fd = create_table_file(name, "not a dBASE table");
  lock_table(*t);
  write_at(t->fd.get(), header.data(), header.size(), 0, name);
  const std::string memo = memo_name(name);
  if (has_memo) {
    t->memo_fd = create_table_file(memo, "not a memo file");
    write_memo_header(t->memo_fd.get(), 1, memo);
  } else if (replacing) {
    ::unlink(memo.c_str());
  }
  load_table(*t, OpenMode{true, true});
  return Table(std::move(t));
}

Table create_structure_table(const std::string& path) {
  return create_table(path, {{"FIELD_NAME", 'C', 10, 0},
                             {"FIELD_TYPE", 'C', 1, 0},
                             {"FIELD_LEN", 'N', 3, 0},
                             {"FIELD_DEC", 'N', 4, 0}});
}

Table create_from_structure(Table&& structure, const std::string& path) {
  Table s(std::move(structure));
  const int name = s.field("field_name");
  const int type = s.field("field_type");
  const int len = s.field("field_len");
  const int dec = s.field("field_dec");
  std::vector<FieldSpec> specs;
  for (s.go_top(); !s.eof(); s.skip()) {
    const std::string_view t = s.raw(type);
    specs.push_back(FieldSpec{std::string(s.raw(name)), t.empty() ? ' ' : t[0],
                              static_cast<int>(s.number(len)), static_cast<int>(s.number(dec))});
  }
  s.close();
  return create_table(path, specs);
}

}  // namespace w2d
