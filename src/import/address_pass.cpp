// The address pass: one cs.dbf row per author address (C1 and its
// continuation lines) and per reprint address (RP), author-address links in
// csau.dbf through csau(), then the countries and the removal of reprint
// addresses that repeat an author address.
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
constexpr std::string_view kContinuationTag = "   ";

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

class AddressWalk {
 public:
  AddressWalk(Table& lines, Table& addresses, AuthorLinks& links)
      : lines_(lines),
        addresses_(addresses),
        links_(links),
        cs_nr_(addresses.field("nr", "C")),
        cs_csnr_(addresses.field("csnr", "N")),
        cs_text_(addresses.field("cs", "C")) {}

  void set_record(std::string_view key) { key_.assign(key); }

  // The C1 line and its continuation lines, one address per line; the pieces
  // of an address that the split sign cut are joined first.
  void author_addresses() {
    int n = 1;
    author_line(n);
    while (!lines_.eof() && tag() == kContinuationTag) author_line(++n);
  }

  // The RP line and its continuation lines, as one address.
  void reprint_address() {
    text_.assign(rtrim(value()));
    lines_.skip();
    while (!lines_.eof() && tag().substr(0, 2) == "  ") {
      const bool split = text_.size() >= kSplitSign.size() &&
                         std::string_view(text_).substr(text_.size() - kSplitSign.size()) == kSplitSign;
      if (!split) text_ += ' ';
      text_ += rtrim(value());
      lines_.skip();
    }
    remove_split_signs(text_);

    // Drops the reprint author: "Smith, J (reprint author), Univ X" -> "Univ X",
    // that is ")" and the two bytes after it; a character that begins within
    // those two bytes (a full-width comma) stays whole.
    std::string_view address = text_;
    if (const std::size_t paren = at(")", address); paren != 0) {
      address = utf8_tail(address, paren + 2);
    }
    // A country repeated before the last comma ("Monaco, Monaco") is kept
    // once; Luxembourg's doubled name is left as it stands.
    const long comma = static_cast<long>(rat(",", address));
    const std::string_view country = ltrim(substr(address, comma + 1));
    const long length = static_cast<long>(country.size());
    folded_.assign(country);
    upper_in_place(folded_);
    if (substr(address, comma - length, length) == country && !contains(folded_, "LUXEMB")) {
      joined_.assign(rtrim(substr(address, 1, comma - length - 1)));
      joined_ += ' ';
      joined_ += country;
      address = joined_;
    }
    if (not_blank(address)) append(address, kReprintPosition);
  }

 private:
  std::string_view tag() const { return lines_.raw(kLineTag); }
  std::string_view value() const { return lines_.raw(kLineValue); }

  void author_line(int n) {
    const std::string_view line = value();
    text_.assign(rtrim(line));
    std::string_view address = text_;
    if (contains(text_, "[")) {
      if (contains(line, kSplitSign)) {
        lines_.skip();
        while (!lines_.eof() && contains(value(), kSplitSign) && tag() == kContinuationTag) {
          text_ += rtrim(value());
          lines_.skip();
        }
        // The last piece holds no sign; a line with a "[" begins another address.
        if (!contains(value(), "[") && tag() == kContinuationTag) text_ += rtrim(value());
        remove_split_signs(text_);
        address = text_;
      }
      const std::size_t bracket = at("]", address);
      const std::string_view list = bracket > 1 ? address.substr(0, bracket - 1) : std::string_view();
      if (contains(list, ";")) csau(links_, list, key_, n);
      address = alltrim(bracket == 0 ? address : address.substr(bracket));
    } else if (contains(text_, kSplitSign)) {
      // Exactly one following line is joined, whatever its tag.
      lines_.skip();
      text_ += rtrim(value());
      remove_split_signs(text_);
      address = text_;
    }
    append(ltrim(address), n);
    if (tag() != kReprintTag) lines_.skip();
  }

  void append(std::string_view address, int position) {
    addresses_.append_blank();
    addresses_.set_text(cs_text_, address);
    addresses_.set_number(cs_csnr_, position);
    addresses_.set_text(cs_nr_, key_);
  }

  Table& lines_;
  Table& addresses_;
  AuthorLinks& links_;
  int cs_nr_, cs_csnr_, cs_text_;
  std::string key_;     // nr of the current record's core row, as stored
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
  AddressWalk walk(lines, addresses, links);
  const int core_nr = core.field("nr", "C");

  if (find_first_record(lines)) {
    walk.set_record(core.raw(core_nr));
    lines.skip();
    while (!lines.eof()) {
      const std::string_view tag = lines.raw(kLineTag);
      if (tag == kRecordTag) {
        core.skip();
        walk.set_record(core.raw(core_nr));
        lines.skip();
      } else if (tag == kAddressTag) {
        walk.author_addresses();
      } else if (tag == kReprintTag) {
        walk.reprint_address();
      } else {
        lines.skip();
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
