// Author-address links (csau.dbf) for one address's bracketed author list.
#include "import/csau.h"

#include "platform/index.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

AuthorLinks::NameTable::NameTable(Table& names, const Index& order)
    : table(names),
      index(order),
      nr(names.field("nr", "C")),
      au(names.field("au", "C")),
      aunr(names.field("aunr", "N")) {}

AuthorLinks::AuthorLinks(Table& full_names, const Index& full_index, Table& names, const Index& name_index,
                         Table& links)
    : full_names_(full_names, full_index),
      author_names_(names, name_index),
      links_(links),
      link_nr_(links.field("nr", "C")),
      link_afnr_(links.field("afnr", "N")),
      link_csnr_(links.field("csnr", "N")) {
  const Field& au = full_names.fields()[static_cast<std::size_t>(full_names_.au)];
  full_key_is_field_ = full_index.key_width() == static_cast<std::size_t>(au.width);

  full_run_end_.resize(full_index.size());
  for (std::size_t i = full_index.size(); i-- > 0;) {
    const bool same = i + 1 < full_index.size() && full_index.key(i + 1) == full_index.key(i);
    full_run_end_[i] = same ? full_run_end_[i + 1] : static_cast<std::uint32_t>(i + 1);
  }

  std::string previous;
  Block* block = nullptr;
  full_aunr_.reserve(full_names.count());
  for (full_names.go_top(); !full_names.eof(); full_names.skip()) {
    full_aunr_.push_back(full_names.number(full_names_.aunr));
    const std::string_view key = rtrim(full_names.raw(full_names_.nr));
    const std::uint32_t recno = full_names.recno();
    if (block != nullptr && key == previous) {
      block->last = recno;
      continue;
    }
    previous.assign(key);
    auto [it, added] = full_blocks_.try_emplace(previous, Block{recno, recno, true});
    block = &it->second;
    if (!added) {
      block->whole = false;  // the key comes back after other keys
      block->last = recno;
    }
  }
}

std::string search_form(std::string_view name) {
  std::string form = upper(rtrim(name));
  const std::size_t comma = form.find(", ");
  const std::size_t keep = comma == std::string::npos ? 3 : comma + 4;
  if (form.size() > keep) form.resize(keep);
  return form;
}

void AuthorLinks::link(std::string_view list, std::string_view record_key, int position) {
  const Address address{record_key, rtrim(record_key), position};
  // The list starts with its "["; the ";" appended ends the last name.
  list_.assign(list.substr(list.empty() ? 0 : 1));
  list_ += ';';
  std::string_view names = list_;
  for (std::size_t semi = names.find(';'); semi != std::string_view::npos; semi = names.find(';')) {
    // Trailing blanks stay: a name followed by a blank finds only an equal key.
    const std::string_view name = ltrim(names.substr(0, semi));
    names.remove_prefix(semi + 1);

    const std::size_t hit = full_names_.index.seek(name);
    if (hit < full_names_.index.size()) {
      walk_full_names(hit, name, address);
    } else {
      const std::string form = search_form(name);
      walk_rows(author_names_, author_names_.index.seek(form), form, address);
    }
  }
}

void AuthorLinks::append_link(double author, const Address& address) {
  links_.append_blank();
  links_.set_number(link_csnr_, address.position);
  links_.set_number(link_afnr_, author);
  links_.set_text(link_nr_, address.key);
}

// Walks the rows of `sought` from the seek's hit in index order while their
// stored name equals it, and links those of the address's record.
void AuthorLinks::walk_rows(const NameTable& names, std::size_t pos, std::string_view sought, const Address& address) {
  const std::string_view name = rtrim(sought);
  for (; pos < names.index.size(); ++pos) {
    names.table.go_to(names.index.recno(pos));
    if (rtrim(names.table.raw(names.au)) != name) break;
    if (rtrim(names.table.raw(names.nr)) == address.trimmed_key) append_link(names.table.number(names.aunr), address);
  }
}

// The same walk over the full names, without visiting the rows of other
// records: the rows of one name stand in record order, so the current
// record's rows among them are found by binary search.
void AuthorLinks::walk_full_names(std::size_t pos, std::string_view sought, const Address& address) {
  const Index& index = full_names_.index;
  const std::string_view name = rtrim(sought);
  const auto block = full_blocks_.find(std::string(address.trimmed_key));
  if (block == full_blocks_.end()) return;  // the record has no full names
  if (!full_key_is_field_ || !block->second.whole) {
    walk_rows(full_names_, pos, sought, address);
    return;
  }
  if (pos >= index.size() || name.size() > index.key_width()) return;
  const std::string_view hit = index.key(pos);
  if (hit.substr(0, name.size()) != name || rtrim(hit).size() != name.size()) return;

  // [pos, end): the keys equal to the name.
  const std::size_t end = full_run_end_[pos];
  std::size_t low = pos, high = end;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (index.recno(mid) < block->second.first) low = mid + 1; else high = mid;
  }
  for (std::size_t i = low; i < end && index.recno(i) <= block->second.last; ++i) {
    append_link(full_aunr_[index.recno(i) - 1], address);
  }
}

}  // namespace w2d
