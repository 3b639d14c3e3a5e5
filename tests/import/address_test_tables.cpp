// Small tables for the address tests, made by the kit's table fixture with the
// program's layouts and read back through the table layer.
#include "import/address_test_tables.h"

#include <string_view>

#include "import/layouts.h"
#include "kit/tables.h"
#include "platform/table.h"

namespace w2d::test {

// Prints the rows in the same brace form as the case tables, so a failed EXPECT_EQ shows readable
// rows.
std::ostream& operator<<(std::ostream& out, const AddressRow& row) {
  return out << "{" << row.nr << ", " << row.csnr << ", \"" << row.cs << "\", \"" << row.country << "\"}";
}

std::ostream& operator<<(std::ostream& out, const LinkRow& row) {
  return out << "{" << row.nr << ", " << row.afnr << ", " << row.csnr << "}";
}

// The cells go in as value then tag, so they must follow kLineLayout's field order. A line of
// three bytes or fewer gets an empty value, and "ER" keeps "ER" as its tag.
void write_lines(const std::vector<std::string>& lines) {
  std::vector<TableRow> rows;
  for (const std::string& line : lines) {
    // The tag is the first three bytes, the value what follows them.
    const std::string_view view = line;
    const std::string_view value = view.size() > 3 ? view.substr(3) : std::string_view();
    rows.push_back({std::string(value), std::string(view.substr(0, 3))});
  }
  make_table("data.dbf", kLineLayout, rows);
}

// Only the key cell is filled, for example n1, n2, n3 for three records. The second field of the
// layout is left empty.
void write_core(int records) {
  std::vector<TableRow> rows;
  for (int i = 1; i <= records; ++i) rows.push_back({"n" + std::to_string(i)});
  make_table("core.dbf", fields_of(kCoreLayout, {"nr", "ti"}), rows);
}

void write_names(const std::string& path, const std::vector<NameRow>& rows) {
  std::vector<TableRow> cells;
  // The full-name number is stored as decimal text, like the other numeric cells.
  for (const NameRow& row : rows) cells.push_back({row.nr, row.au, std::to_string(row.aunr)});
  make_table(path, kAuthorLayout, cells);
}

void write_address_tables() {
  make_table("cs.dbf", kAddressLayout, {});
  make_table("csau.dbf", kLinkLayout, {});
}

void write_addresses(const std::vector<AddressRow>& rows) {
  std::vector<TableRow> cells;
  for (const AddressRow& row : rows) cells.push_back({row.nr, std::to_string(row.csnr), row.cs, row.country});
  make_table("cs.dbf", kAddressLayout, cells);
}

// Fields are read by index (key, position, address, country), from the first row until end of
// file. Positions come back as whole numbers, and the table is closed before the rows are
// returned.
std::vector<AddressRow> read_addresses() {
  Table t("cs.dbf");
  std::vector<AddressRow> rows;
  for (t.go_top(); !t.eof(); t.skip()) {
    rows.push_back(
        {std::string(t.text(0)), static_cast<int>(t.number(1)), std::string(t.text(2)), std::string(t.text(3))});
  }
  t.close();
  return rows;
}

// Fields are read by index: key, full-name number, address position.
std::vector<LinkRow> read_links() {
  Table t("csau.dbf");
  std::vector<LinkRow> rows;
  for (t.go_top(); !t.eof(); t.skip()) {
    rows.push_back({std::string(t.text(0)), static_cast<int>(t.number(1)), static_cast<int>(t.number(2))});
  }
  t.close();
  return rows;
}

}  // namespace w2d::test
