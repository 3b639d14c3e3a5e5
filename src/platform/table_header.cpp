// Opening and creating dBASE III tables: the header read and checked when a
// table is opened (with its memo file), a new table's header and memo file
// written when one is created, and the operations that make tables from a
// definition.
#include "platform/table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_order.h"
#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/table_impl.h"
#include "platform/text.h"

namespace w2d {

using posix::UniqueFd;

namespace table_detail {

void write_memo_header(int fd, std::uint32_t next_block, const std::string& path) {
  char h[4];
  put_u32(h, next_block);
  write_at(fd, h, sizeof h, 0, path);
}

void fail_open(const std::string& path, int errnum) {
  if (errnum == ELOOP) throw Error("cannot open " + path + ": a symbolic link (not followed)");
  fail_errno("cannot open", path, errnum);
}

}  // namespace table_detail

using table_detail::fail_open;
using table_detail::kMemoBlock;
using table_detail::read_full;
using table_detail::write_at;
using table_detail::write_memo_header;

namespace {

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

void today(char* ymd) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  ymd[0] = static_cast<char>(tm.tm_year & 0xff);
  ymd[1] = static_cast<char>(tm.tm_mon + 1);
  ymd[2] = static_cast<char>(tm.tm_mday);
}

std::string not_a_table(std::string_view why) { return "not a dBASE table (" + std::string(why) + ")"; }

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

// Locks the open table file: `how` is LOCK_EX for the program's own tables,
// which it writes, and LOCK_SH for an input that is only read, so readers
// (other runs sharing one base map, or the run itself reading a file that is
// also one of its outputs under another name) never keep each other out.
void lock_table(Table::Impl& t, int how) {
  if (::flock(t.fd.get(), how | LOCK_NB) != 0) {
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

  t.start_rows();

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
  lock_table(t, access == Table::Access::kUpdate ? LOCK_EX : LOCK_SH);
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

void Table::Impl::write_header() {
  char h[8];
  h[0] = static_cast<char>(version);
  today(h + 1);
  put_u32(h + 4, count);
  write_at(fd.get(), h, sizeof h, 0, path);
}

Table::Table(const std::string& path, Access access) : impl_(std::make_unique<Impl>()) {
  open_table(*impl_, path, access);
}
Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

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
  t->fd = create_new_file(name, O_RDWR);
  lock_table(*t, LOCK_EX);
  write_at(t->fd.get(), header.data(), header.size(), 0, name);
  const std::string memo = memo_name(name);
  if (has_memo) {
    t->memo_fd = create_new_file(memo, O_RDWR);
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
