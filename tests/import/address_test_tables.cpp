// Small tables for the address tests, written and read through the table layer.
#include "import/address_test_tables.h"

#include "platform/table.h"
#include "platform/text.h"

namespace w2d::test {

namespace {

const std::vector<FieldSpec> kNameFields = {{"nr", 'C', 8, 0}, {"au", 'C', 80, 0}, {"aunr", 'N', 4, 0}};
const std::vector<FieldSpec> kAddressFields = {
    {"nr", 'C', 8, 0}, {"csnr", 'N', 6, 0}, {"cs", 'C', 254, 0}, {"country", 'C', 80, 0}};
const std::vector<FieldSpec> kLinkFields = {{"nr", 'C', 8, 0}, {"afnr", 'N', 6, 0}, {"csnr", 'N', 6, 0}};

}  // namespace

std::ostream& operator<<(std::ostream& out, const AddressRow& row) {
  return out << "{" << row.nr << ", " << row.csnr << ", \"" << row.cs << "\", \"" << row.country << "\"}";
}

std::ostream& operator<<(std::ostream& out, const LinkRow& row) {
  return out << "{" << row.nr << ", " << row.afnr << ", " << row.csnr << "}";
}

void write_lines(const std::vector<std::string>& lines) {
  Table t = create_table("data.dbf", {{"data", 'C', 210, 0}, {"fieldn", 'C', 3, 0}});
  for (const std::string& line : lines) {
    t.append_blank();
    t.set_text(0, std::string(substr(line, 4)));
    t.set_text(1, std::string(substr(line, 1, 3)));
  }
  t.close();
}

void write_core(int records) {
  Table t = create_table("core.dbf", {{"nr", 'C', 8, 0}, {"ti", 'C', 254, 0}});
  for (int i = 1; i <= records; ++i) {
    t.append_blank();
    t.set_text(0, "n" + std::to_string(i));
  }
  t.close();
}

void write_names(const std::string& path, const std::vector<NameRow>& rows) {
  Table t = create_table(path, kNameFields);
  for (const NameRow& row : rows) {
    t.append_blank();
    t.set_text(0, row.nr);
    t.set_text(1, row.au);
    t.set_number(2, row.aunr);
  }
  t.close();
}

void write_address_tables() {
  create_table("cs.dbf", kAddressFields).close();
  create_table("csau.dbf", kLinkFields).close();
}

void write_addresses(const std::vector<AddressRow>& rows) {
  Table t = create_table("cs.dbf", kAddressFields);
  for (const AddressRow& row : rows) {
    t.append_blank();
    t.set_text(0, row.nr);
    t.set_number(1, row.csnr);
    t.set_text(2, row.cs);
    t.set_text(3, row.country);
  }
  t.close();
}

std::vector<AddressRow> read_addresses() {
  Table t("cs.dbf");
  std::vector<AddressRow> rows;
  for (t.go_top(); !t.eof(); t.skip()) {
    rows.push_back({std::string(t.text(0)), static_cast<int>(t.number(1)), std::string(t.text(2)),
                    std::string(t.text(3))});
  }
  t.close();
  return rows;
}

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
