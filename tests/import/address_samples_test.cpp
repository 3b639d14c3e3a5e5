// The import up to the address pass on every real export in the shared
// samples: author-address rows follow the input's C1 lines, every link names
// an address of its record, and an independent reader opens cs.dbf and
// csau.dbf with the same rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "import/address_test_tables.h"
#include "import/import_fixture.h"
#include "import/stages.h"
#include "platform/text.h"
#include "support/programs.h"
#include "support/test_support.h"

namespace w2d {
namespace {

namespace fs = std::filesystem;

struct Expected {
  bool checked = true;                 // false when a C1 line was split
  std::vector<std::string> addresses;  // in input order, positions restarting per C1 line
  std::vector<int> positions;
};

// A line of the input is broken by the normalisation when a whole 100-byte
// block of the input lies inside it (its CR included, its LF excluded).
bool broken(std::size_t begin, std::size_t lf) {
  const std::size_t block = (begin + 99) / 100 * 100;
  return block + 100 <= lf;
}

// The author addresses each record should get, from the raw input.
std::vector<Expected> expected_addresses(const std::string& input) {
  std::vector<Expected> records;
  bool in_address = false;
  int position = 0;
  for (std::size_t begin = 0; begin < input.size();) {
    std::size_t lf = input.find('\n', begin);
    if (lf == std::string::npos) lf = input.size();
    std::string line = input.substr(begin, lf - begin);
    const bool was_broken = broken(begin, lf);
    begin = lf + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();

    const std::string_view tag = std::string_view(line).substr(0, 3);
    if (tag == "PT ") {
      records.emplace_back();
      in_address = false;
      continue;
    }
    if (records.empty()) continue;
    if (tag == "C1 ") {
      in_address = true;
      position = 0;
    } else if (tag != "   ") {
      in_address = false;
    }
    if (!in_address) continue;
    Expected& record = records.back();
    if (was_broken || contains(line, "|||") || line.find('\xfe') != std::string::npos ||
        line.find('\xff') != std::string::npos) {
      record.checked = false;
    }
    const std::string_view value = rtrim(line.size() > 3 ? std::string_view(line).substr(3) : std::string_view());
    std::string_view address = ltrim(value);
    if (contains(value, "[")) {
      const std::size_t bracket = value.find(']');
      address = alltrim(bracket == std::string_view::npos ? value : value.substr(bracket + 1));
    }
    std::string stored(address.substr(0, 254));
    if (const std::string_view t = rtrim(stored); !t.empty() && t.back() == '.')
      stored.assign(t.substr(0, t.size() - 1));
    record.addresses.emplace_back(rtrim(stored));
    record.positions.push_back(++position);
  }
  return records;
}

// Rows of a table as an independent reader sees them: one line per row,
// fields separated by 0x1F.
const char* const kReadScript =
    "import sys\n"
    "from dbfread import DBF\n"
    "out = sys.stdout.buffer\n"
    "for row in DBF(sys.argv[1], encoding='latin-1', char_decode_errors='strict'):\n"
    "    out.write('\\x1f'.join(str(v) for v in row.values()).encode('latin-1') + b'\\n')\n";

std::string read_independently(const std::string& table) {
  const test::Finished read = test::run_python(kReadScript, {table});
  EXPECT_EQ(read.status, 0) << "the independent reader failed on " << table << ": " << read.err;
  return read.out;
}

std::string as_lines(const std::vector<test::AddressRow>& rows) {
  std::string out;
  for (const auto& r : rows) out += r.nr + '\x1f' + std::to_string(r.csnr) + '\x1f' + r.cs + '\x1f' + r.country + '\n';
  return out;
}

std::string as_lines(const std::vector<test::LinkRow>& rows) {
  std::string out;
  for (const auto& r : rows) out += r.nr + '\x1f' + std::to_string(r.afnr) + '\x1f' + std::to_string(r.csnr) + '\n';
  return out;
}

TEST(AddressSamples, AuthorAddressesFollowTheInput) {
  const std::string samples = test::shared_samples_dir();
  if (samples.empty()) GTEST_SKIP() << "no shared samples";
  const bool reader = test::python_has("dbfread");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    test::TempDir dir;
    const std::string input = test::read_file(entry.path().string());
    test::run_import(input, ImportStage::address);

    const std::vector<test::AddressRow> addresses = test::read_addresses();
    const std::vector<test::LinkRow> links = test::read_links();
    std::map<std::string, Expected> got;
    for (const auto& row : addresses) {
      if (row.csnr == 999) continue;
      got[row.nr].addresses.push_back(row.cs);
      got[row.nr].positions.push_back(row.csnr);
    }
    const std::vector<Expected> expected = expected_addresses(input);
    int checked = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      if (!expected[k].checked) continue;
      ++checked;
      const std::string key = "n" + std::to_string(k + 1);
      SCOPED_TRACE(key);
      EXPECT_EQ(got[key].addresses, expected[k].addresses);
      EXPECT_EQ(got[key].positions, expected[k].positions);
    }
    EXPECT_GT(checked, 0);

    // Every link names an address row of its record at the same position.
    for (const auto& link : links) {
      const Expected& record = got[link.nr];
      bool found = false;
      for (int position : record.positions) found = found || position == link.csnr;
      EXPECT_TRUE(found) << link;
    }

    if (reader) {
      EXPECT_EQ(read_independently("cs.dbf"), as_lines(addresses));
      EXPECT_EQ(read_independently("csau.dbf"), as_lines(links));
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace w2d
