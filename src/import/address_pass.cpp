// The address pass: one cs.dbf row per author address (C1 and its
// continuation lines) and per reprint address (RP), author-address links in
// csau.dbf through AuthorLinks for every bracketed author list, then the
// countries and the removal of reprint addresses that repeat an author
// address.
#include <string>
#include <string_view>

#include "import/countries.h"
#include "import/csau.h"
#include "import/record_walk.h"
#include "import/stages.h"
#include "platform/index.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

namespace {

constexpr std::string_view kAddressTag = "C1 ";
constexpr std::string_view kReprintTag = "RP ";

// Removes every split sign, scanning left to right without overlap.
void remove_split_signs(std::string& s) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, kSplitSign.size(), kSplitSign) == 0) {
      i += kSplitSign.size();
    } else {
      s[out++] = s[i++];
    }
  }
  s.resize(out);
}

// Whether an author list without ";" is a bracket that holds a name: "[" and
// then something other than blanks.
bool names_one(std::string_view list) { return begins_with(list, "[") && !ltrim(list.substr(1)).empty(); }

// Makes the rows of cs.dbf (and through AuthorLinks of csau.dbf) from the address
// lines of the record that `walk` stands in.
class AddressRows {
 public:
  AddressRows(RecordWalk& walk, Table& addresses, AuthorLinks& links)
      : walk_(walk),
        addresses_(addresses),
        links_(links),
        cs_nr_(addresses.field("nr", "C")),
        cs_csnr_(addresses.field("csnr", "N")),
        cs_text_(addresses.field("cs", "C")) {}

  // The C1 line and its continuation lines, one address per line; the pieces
  // of an address that the split sign cut are joined first.
  void author_addresses() {
    int n = 1;
    author_line(n);
    while (walk_.continues()) author_line(++n);
  }

  // The RP line and its continuation lines, as one address.
  void reprint_address() {
    text_.assign(rtrim(walk_.value()));
    walk_.next();
    while (!walk_.at_end() && walk_.tag().substr(0, 2) == "  ") {
      if (!ends_with(text_, kSplitSign)) text_ += ' ';
      text_ += rtrim(walk_.value());
      walk_.next();
    }
    remove_split_signs(text_);

    // Drops the reprint author: "Smith, J (reprint author), Univ X" -> "Univ X",
    // that is ")" and the two bytes after it; a character that begins within
    // those two bytes (a full-width comma) stays whole.
    std::string_view address = text_;
    if (const std::size_t paren = address.find(')'); paren != std::string_view::npos) {
      address = utf8_tail(address, paren + 3);
    }
    // A country repeated right before the last comma ("Monaco, Monaco") is
    // kept once: the text before the first copy, a blank and the country.
    // An empty country counts as repeated, so a final comma goes; so does the
    // country of an address without comma, which is the whole address: it
    // becomes a blank and its text and gives no row. Luxembourg's doubled
    // name is left as it stands.
    const std::size_t comma = address.rfind(',');
    const bool has_comma = comma != std::string_view::npos;
    const std::string_view country = ltrim(after_last(address, ','));
    const std::size_t length = country.size();
    folded_.assign(country);
    upper_in_place(folded_);
    const bool repeated = !has_comma || (comma >= length && address.substr(comma - length, length) == country);
    if (repeated && !contains(folded_, "LUXEMB")) {
      joined_.assign(rtrim(has_comma ? address.substr(0, comma - length) : std::string_view()));
      joined_ += ' ';
      joined_ += country;
      address = joined_;
    }
    if (not_blank(address)) append(address, kReprintPosition);
  }

 private:
  void author_line(int n) {
    const std::string_view line = walk_.value();
    text_.assign(rtrim(line));
    std::string_view address = text_;
    if (contains(text_, "[")) {
      if (contains(line, kSplitSign)) {
        walk_.next();
        while (walk_.continues() && contains(walk_.value(), kSplitSign)) {
          text_ += rtrim(walk_.value());
          walk_.next();
        }
        // The last piece holds no sign; a line with a "[" begins another address.
        if (walk_.continues() && !contains(walk_.value(), "[")) text_ += rtrim(walk_.value());
        remove_split_signs(text_);
        address = text_;
      }
      const std::size_t bracket = address.find(']');
      const bool listed = bracket != std::string_view::npos;
      const std::string_view list = listed ? address.substr(0, bracket) : std::string_view();
      // A list of several names, and a bracket that names one author.
      if (contains(list, ";") || names_one(list)) links_.link(list, walk_.vnr(), n);
      address = alltrim(listed ? address.substr(bracket + 1) : address);
    } else if (contains(text_, kSplitSign)) {
      // Exactly one following line is joined, whatever its tag.
      walk_.next();
      text_ += rtrim(walk_.value());
      remove_split_signs(text_);
      address = text_;
    }
    append(ltrim(address), n);
    if (walk_.tag() != kReprintTag) walk_.next();
  }

  void append(std::string_view address, int position) {
    addresses_.append_blank();
    addresses_.set_text(cs_text_, address);
    addresses_.set_number(cs_csnr_, position);
    addresses_.set_text(cs_nr_, walk_.vnr());
  }

  RecordWalk& walk_;
  Table& addresses_;
  AuthorLinks& links_;
  int cs_nr_, cs_csnr_, cs_text_;
  std::string text_;    // the address being built
  std::string folded_;  // the reprint country upper-cased
  std::string joined_;  // the reprint address without its doubled country
};

}  // namespace

void address_pass() {
  Table lines("data.dbf");
  Table core("core.dbf");
  Table addresses("cs.dbf");
  addresses.zap();
  Table link_table("csau.dbf");
  link_table.zap();
  Table full_names("af.dbf");
  const Index full_index = Index::build(full_names, "au", "au8.idx");
  Table names("au.dbf");
  const Index name_index = Index::build(names, "upper(au)", "au9.idx");

  AuthorLinks links(full_names, full_index, names, name_index, link_table);
  RecordWalk walk(lines, core);
  AddressRows rows(walk, addresses, links);

  while (walk.next_record()) {
    while (walk.in_record()) {
      if (walk.tag() == kAddressTag) {
        rows.author_addresses();
      } else if (walk.tag() == kReprintTag) {
        rows.reprint_address();
      } else {
        walk.next();
      }
    }
  }

  countries_and_reprints(addresses);

  lines.close();
  core.close();
  addresses.close();
  link_table.close();
  full_names.close();
  names.close();
}

}  // namespace w2d
