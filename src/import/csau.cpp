// Author-address links (csau.dbf) for one address's bracketed author list.
#include "import/csau.h"

#include "platform/index.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

namespace {

AuthorLinks::NameFields fields_of(const Table& table) {
  return {table.field("nr", "C"), table.field("au", "C"), table.field("aunr", "N")};
}

}  // namespace

AuthorLinks::AuthorLinks(Table& full_names_table, const Index& full_names_index, Table& names_table,
                         const Index& names_index, Table& links_table)
    : full_names(full_names_table),
      full_index(full_names_index),
      names(names_table),
      name_index(names_index),
      links(links_table),
      full_fields(fields_of(full_names_table)),
      name_fields(fields_of(names_table)),
      link_nr(links_table.field("nr", "C")),
      link_afnr(links_table.field("afnr", "N")),
      link_csnr(links_table.field("csnr", "N")) {
  const Field& au = full_names_table.fields()[static_cast<std::size_t>(full_fields.au)];
  full_key_is_field = full_names_index.key_width() == static_cast<std::size_t>(au.width);

  full_run_end.resize(full_names_index.size());
  for (std::size_t i = full_names_index.size(); i-- > 0;) {
    const bool same = i + 1 < full_names_index.size() && full_names_index.key(i + 1) == full_names_index.key(i);
    full_run_end[i] = same ? full_run_end[i + 1] : static_cast<std::uint32_t>(i + 1);
  }

  std::string previous;
  Block* block = nullptr;
  full_aunr.reserve(full_names_table.count());
  for (full_names_table.go_top(); !full_names_table.eof(); full_names_table.skip()) {
    full_aunr.push_back(full_names_table.number(full_fields.aunr));
    const std::string_view key = rtrim(full_names_table.raw(full_fields.nr));
    const std::uint32_t recno = full_names_table.recno();
    if (block != nullptr && key == previous) {
      block->last = recno;
      continue;
    }
    previous.assign(key);
    auto [it, added] = full_blocks.try_emplace(previous, Block{recno, recno, true});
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

namespace {

void append_link(AuthorLinks& t, double author, std::string_view record_key, int position) {
  t.links.append_blank();
  t.links.set_number(t.link_csnr, position);
  t.links.set_number(t.link_afnr, author);
  t.links.set_text(t.link_nr, record_key);
}

// Walks the rows of `sought` from the seek's hit in index order while their
// stored name equals it, and links those of the record `record_key`.
void walk_rows(AuthorLinks& t, Table& table, const AuthorLinks::NameFields& f, const Index& index,
               std::size_t pos, std::string_view sought, std::string_view record_key, int position) {
  const std::string_view name = rtrim(sought);
  const std::string_view key = rtrim(record_key);
  for (; pos < index.size(); ++pos) {
    table.go_to(index.recno(pos));
    if (rtrim(table.raw(f.au)) != name) break;
    if (rtrim(table.raw(f.nr)) == key) append_link(t, table.number(f.aunr), record_key, position);
  }
}

// The same walk over the full names, without visiting the rows of other
// records: the rows of one name stand in record order, so the current
// record's rows among them are found by binary search.
void walk_full_names(AuthorLinks& t, std::size_t pos, std::string_view sought,
                     std::string_view record_key, int position) {
  const Index& index = t.full_index;
  const std::string_view name = rtrim(sought);
  const auto block = t.full_blocks.find(std::string(rtrim(record_key)));
  if (block == t.full_blocks.end()) return;  // the record has no full names
  if (!t.full_key_is_field || !block->second.whole) {
    walk_rows(t, t.full_names, t.full_fields, index, pos, sought, record_key, position);
    return;
  }
  if (pos >= index.size() || name.size() > index.key_width()) return;
  const std::string_view hit = index.key(pos);
  if (hit.substr(0, name.size()) != name || rtrim(hit).size() != name.size()) return;

  // [pos, end): the keys equal to the name.
  const std::size_t end = t.full_run_end[pos];
  std::size_t low = pos, high = end;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (index.recno(mid) < block->second.first) low = mid + 1; else high = mid;
  }
  for (std::size_t i = low; i < end && index.recno(i) <= block->second.last; ++i) {
    append_link(t, t.full_aunr[index.recno(i) - 1], record_key, position);
  }
}

}  // namespace

void csau(AuthorLinks& t, std::string_view list, std::string_view record_key, int position) {
  // The list starts with its "["; the ";" appended ends the last name.
  t.list.assign(list.substr(list.empty() ? 0 : 1));
  t.list += ';';
  std::string_view names = t.list;
  for (std::size_t semi = names.find(';'); semi != std::string_view::npos; semi = names.find(';')) {
    // Trailing blanks stay: a name followed by a blank finds only an equal key.
    const std::string_view name = ltrim(names.substr(0, semi));
    names.remove_prefix(semi + 1);

    const std::size_t hit = t.full_index.seek(name);
    if (hit < t.full_index.size()) {
      walk_full_names(t, hit, name, record_key, position);
    } else {
      const std::string form = search_form(name);
      walk_rows(t, t.names, t.name_fields, t.name_index, t.name_index.seek(form), form, record_key, position);
    }
  }
}

}  // namespace w2d
