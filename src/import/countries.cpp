// Countries of cs.dbf and the removal of repeated reprint addresses.
#include "import/countries.h"

#include <string>
#include <string_view>

#include "import/layouts.h"
#include "platform/index.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

namespace {

constexpr auto kCountryWidth = static_cast<std::size_t>(field_width(kAddressLayout, "country"));

// The country of an address: the text after its last comma, leading blanks
// removed, cut to the width of the field and without one final full stop.
// It is "USA" when it holds those capitals, or when it has the form of a
// state code and a ZIP code ("MA 02115"), which United States addresses
// without a country end in. Both tests look at the country as cut and
// without its full stop.
void take_country(std::string_view address, std::string& country) {
  std::string_view after = ltrim(after_last(address, ','));
  after = rtrim(utf8_head(after, kCountryWidth));
  if (!after.empty() && after.back() == '.') after.remove_suffix(1);
  country.assign(after);
  if (contains(country, "USA")) {
    country = "USA";
    return;
  }
  // "MA 02115": a two-letter code, a blank, and a number in bytes 3 to 7
  // (from 0) of the blank-padded field.
  const bool third_blank = country.size() < 3 || country[2] == ' ';
  const std::string_view number = country.size() > 3 ? std::string_view(country).substr(3, 5) : std::string_view();
  if (third_blank && leading_number(number, true) > 0) country = "USA";
}

}  // namespace

void countries_and_reprints(Table& cs) {
  const int nr = cs.field("nr", "C");
  const int csnr = cs.field("csnr", "N");
  const int text = cs.field("cs", "C");
  const int country = cs.field("country", "C");

  std::string value;
  std::string address;
  for (cs.go_top(); !cs.eof(); cs.skip()) {
    take_country(cs.raw(text), value);
    cs.set_text(country, value);
    const std::string_view stored = rtrim(cs.raw(text));
    if (!stored.empty() && stored.back() == '.') {
      address.assign(stored.substr(0, stored.size() - 1));
      cs.set_text(text, address);
    }
  }

  // Rows of one record stand together in nr.idx, in the order they were
  // appended; each author address is compared with the rows after it only.
  const Index by_key = Index::build(cs, "nr", "nr.idx");
  std::string key;
  std::string part;
  for (std::size_t i = 0; i < by_key.size(); ++i) {
    cs.go_to(by_key.recno(i));
    if (cs.number(csnr) == kReprintPosition) continue;
    key.assign(cs.raw(nr));
    // The part between the last-but-one and the last comma: all of the text
    // before a single comma, "" without comma.
    const std::string_view author = cs.raw(text);
    const std::size_t comma = author.rfind(',');
    part.assign(comma == std::string_view::npos ? std::string_view() : after_last(author.substr(0, comma), ','));
    value.assign(rtrim(cs.raw(country)));
    for (std::size_t j = i + 1; j < by_key.size() && by_key.key(j) == key; ++j) {
      cs.go_to(by_key.recno(j));
      if (cs.number(csnr) == kReprintPosition && contains(cs.raw(text), part) && rtrim(cs.raw(country)) == value) {
        cs.set_deleted(true);
      }
    }
  }
  cs.pack();
}

}  // namespace w2d
