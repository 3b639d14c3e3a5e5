// Small tables for the address tests: the line table, core keys, author and
// full-name rows written directly, and the rows of cs.dbf and csau.dbf read
// back as values.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace w2d::test {

struct NameRow {
  std::string nr;
  std::string au;
  int aunr = 0;
};

struct AddressRow {
  std::string nr;
  int csnr = 0;
  std::string cs;
  std::string country;
  bool operator==(const AddressRow& o) const {
    return nr == o.nr && csnr == o.csnr && cs == o.cs && country == o.country;
  }
};

struct LinkRow {
  std::string nr;
  int afnr = 0;
  int csnr = 0;
  bool operator==(const LinkRow& o) const { return nr == o.nr && afnr == o.afnr && csnr == o.csnr; }
};

std::ostream& operator<<(std::ostream& out, const AddressRow& row);
std::ostream& operator<<(std::ostream& out, const LinkRow& row);

// data.dbf from whole input lines (tag = first three bytes, value = the rest).
void write_lines(const std::vector<std::string>& lines);
// core.dbf with the keys n1 .. n<records>.
void write_core(int records);
// au.dbf or af.dbf with the given rows.
void write_names(const std::string& path, const std::vector<NameRow>& rows);
// cs.dbf and csau.dbf, empty, with their layouts.
void write_address_tables();
// cs.dbf holding the given rows.
void write_addresses(const std::vector<AddressRow>& rows);

// Rows as stored, trailing blanks removed; numbers as whole numbers.
std::vector<AddressRow> read_addresses();
std::vector<LinkRow> read_links();

}  // namespace w2d::test
