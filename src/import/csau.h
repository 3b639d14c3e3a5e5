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

// The open tables that csau() reads and writes: af.dbf ordered by au8.idx
// (key au), au.dbf ordered by au9.idx (key upper(au)), and csau.dbf.
// Construction reads af.dbf once to learn where each record's rows lie and
// what positions they hold.
class AuthorLinks {
 public:
  AuthorLinks(Table& full_names, const Index& full_index, Table& names, const Index& name_index, Table& links);

  Table& full_names;
  const Index& full_index;
  Table& names;
  const Index& name_index;
  Table& links;

  // Field numbers of af.dbf, au.dbf and csau.dbf.
  struct NameFields {
    int nr, au, aunr;
  };
  NameFields full_fields, name_fields;
  int link_nr, link_afnr, link_csnr;

  // The rows of af.dbf that carry one record key (without trailing blanks):
  // first and last record number, and whether every row in between carries
  // it too. Within the rows of one name, which au8.idx keeps in record order,
  // a record's rows can then be found by binary search.
  struct Block {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool whole = true;
  };
  std::unordered_map<std::string, Block> full_blocks;
  std::vector<double> full_aunr;  // aunr of af.dbf by record number - 1
  // For each position of au8.idx, the position behind the last key equal to
  // its own.
  std::vector<std::uint32_t> full_run_end;
  bool full_key_is_field = false;  // au8.idx keys are the au field as stored
  std::string list;                // the list being taken apart, reused
};

// Links the names of `list` (the text before an address's first "]", starting
// with its "[") to the address at `position` of the record `record_key`.
// Each name is sought among the full names by the index's prefix rule; only
// when no full name begins with it, its short upper-case form ("SMITH, JO")
// is sought among the author names. Every row of the name that belongs to
// record `record_key` appends one link row, in list order and, for one name,
// in index order.
void csau(AuthorLinks& tables, std::string_view list, std::string_view record_key, int position);

// The short upper-case search form of a name: trailing blanks removed,
// upper-cased, cut behind the two characters that follow its first ", " (the
// first three characters when it has none).
std::string search_form(std::string_view name);

}  // namespace w2d
