// The abstracts file: one line "<key>| <abstract>" per record with an
// abstract, written into "temp.txt" (each line after CR LF) and copied to
// "abstract.txt" without the line break with which "temp.txt" begins.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "import/stages.h"
#include "platform/bytefile.h"
#include "platform/linefile.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {
namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

void write_abstract_lines() {
  Table core("core.dbf");
  const int nr = core.field("nr", "C");
  const int abstract = core.field("ab", "M");

  LineFile temp("temp.txt", LineFile::Breaks::kCrLf);
  std::string line;
  for (; !core.eof(); core.skip()) {
    const std::string text = core.memo(abstract);
    const std::string_view kept = rtrim(text);
    if (!not_blank(kept)) continue;
    line.assign(core.raw(nr));
    line.append("| ");
    line.append(kept);
    temp.line(line);
  }
  temp.close();
  core.close();
}

// Copies `from` to `to` in blocks, leaving out the first `skip` bytes.
void copy_without_head(const std::string& from, const std::string& to, std::size_t skip) {
  ByteReader in(from, kCopyBlock);
  ByteWriter out(to, kCopyBlock);
  std::array<char, kCopyBlock> block;
  for (std::size_t got; (got = in.read(block.data(), block.size())) != 0;) {
    std::string_view bytes(block.data(), got);
    const std::size_t dropped = skip < got ? skip : got;
    skip -= dropped;
    out.write(bytes.substr(dropped));
  }
  out.close();
}

}  // namespace

void abstracts_file() {
  write_abstract_lines();
  copy_without_head("temp.txt", "abstract.txt", 2);
}

}  // namespace w2d
