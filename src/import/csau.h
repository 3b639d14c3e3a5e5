// Author-address links: the authors named in an address's bracketed list,
// looked up by name, become rows of csau.dbf (record key, author position,
// address position).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace w2d {

class Index;
class Table;

// Writes the link rows of csau.dbf, reading the full names (af.dbf ordered by
// au8.idx, key au) and the author names (au.dbf ordered by au9.idx, key
// upper(au)). The tables and indexes stay open for as long as the object
// lives. Construction reads af.dbf once to learn where each record's rows lie
// and what positions they hold.
class AuthorLinks {
 public:
  AuthorLinks(Table& full_names, const Index& full_index, Table& names, const Index& name_index, Table& links);

  // Links the names of `list` (the text before an address's first "]",
  // starting with its "[") to the address at `position` of the record
  // `record_key`. Each name is sought among the full names by the index's
  // prefix rule; only when no full name begins with it, its short upper-case
  // form ("SMITH, JO") is sought among the author names. Every row of the
  // name that belongs to record `record_key` appends one link row, in list
  // order and, for one name, in index order.
  void link(std::string_view list, std::string_view record_key, int position);

 private:
  // A name table in the order of its index, with its field numbers.
  struct NameTable {
    NameTable(Table& names, const Index& order);
    Table& table;
    const Index& index;
    int nr, au, aunr;
  };
  // The address being linked: the record key as given and without trailing
  // blanks, and the address position.
  struct Address {
    std::string_view key;
    std::string_view trimmed_key;
    int position;
  };
  // The rows of af.dbf that carry one record key (without trailing blanks):
  // first and last record number, and whether every row in between carries
  // it too. Within the rows of one name, which au8.idx keeps in record order,
  // a record's rows can then be found by binary search.
  struct Block {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool whole = true;
  };

  void walk_rows(const NameTable& names, std::size_t pos, std::string_view sought, const Address& address);
  void walk_full_names(std::size_t pos, std::string_view sought, const Address& address);
  void append_link(double author, const Address& address);

  NameTable full_names_;
  NameTable author_names_;
  Table& links_;
  int link_nr_, link_afnr_, link_csnr_;

  std::unordered_map<std::string, Block> full_blocks_;
  std::vector<double> full_aunr_;  // aunr of af.dbf by record number - 1
  // For each position of au8.idx, the position behind the last key equal to
  // its own.
  std::vector<std::uint32_t> full_run_end_;
  bool full_key_is_field_ = false;  // au8.idx keys are the au field as stored
  std::string list_;                // the list being taken apart, reused
};

// The short upper-case search form of a name: trailing blanks removed,
// upper-cased, cut behind the two characters that follow its first ", " (the
// first three characters when it has none).
std::string search_form(std::string_view name);

}  // namespace w2d
