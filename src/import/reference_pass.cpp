// The reference pass: one cr.dbf row per cited reference of every record (the
// "CR " line and each continuation line after it, the pieces of a long line
// that the normalisation cut joined again), with the reference text,
// its DOI part, the cited journal taken from it and the record key.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "import/layouts.h"
#include "import/record_walk.h"
#include "import/stages.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {
namespace {

constexpr std::string_view kReferenceTag = "CR ";
constexpr std::string_view kDoiMark = ", DOI";
constexpr std::string_view kPatent = "PATENT";
constexpr auto kJournalWidth = static_cast<std::size_t>(field_width(kReferenceLayout, "journalcr"));

// The text from two bytes after the comma at `comma` (the comma and the byte
// after it, normally a blank, are skipped; a character that byte begins is kept).
std::string_view after_comma(std::string_view s, std::size_t comma) { return utf8_tail(s, comma + 2); }

// The text up to its first comma, or all of it when it holds none.
std::string_view up_to_comma(std::string_view s) {
  const std::size_t comma = s.find(',');
  return comma == std::string_view::npos ? s : s.substr(0, comma);
}

// The cited journal of a reference without its DOI part: the third
// comma-separated part, or the second for a reference that begins with its
// year. A journal whose last four bytes read as a number loses them, unless
// the whole journal reads as a number: then it is a patent.
std::string_view cited_journal(std::string_view text) {
  const std::size_t first = text.find(',');
  if (first == std::string_view::npos) return {};
  const std::string_view first_rest = after_comma(text, first);
  std::string_view year_journal;
  if (begins_with(text, "19") || begins_with(text, "20")) year_journal = up_to_comma(first_rest);
  std::string_view journal;
  if (const std::size_t second = first_rest.find(','); second != std::string_view::npos) {
    journal = up_to_comma(after_comma(first_rest, second));
  }
  if (not_blank(year_journal)) journal = year_journal;
  journal = rtrim(journal);

  // The last four bytes, or the whole of a shorter journal.
  const std::size_t tail = std::min<std::size_t>(journal.size(), 4);
  if (leading_number(journal.substr(journal.size() - tail)) > 0) {
    if (leading_number(journal) > 0) return kPatent;
    journal = rtrim(journal.substr(0, journal.size() - tail));
  }
  return journal;
}

// The journal as journalcr stores it: cut to the field's width, and a
// journal with a run of three or more blanks inside keeps only the text
// before the run, so that "J X   Y" is stored as "J X". The blank that stays
// in front of the run changes nothing, as the field is blank-padded anyway.
std::string_view cut_at_three_blanks(std::string_view journal) {
  journal = utf8_head(journal, kJournalWidth);
  const std::size_t run = journal.find("   ");
  if (run != std::string_view::npos) return journal.substr(0, run + 1);
  return journal;
}

struct ReferenceFields {
  int nr, cr, journal, doi;
};

// Writes the reference on the current line of `walk` (its cut pieces joined)
// as one row of `refs` and moves past it. A reference that ends with ", DOI"
// takes the next line whole, whatever it holds, as the rest of its DOI.
void one_reference(RecordWalk& walk, Table& refs, const ReferenceFields& f, std::string& text, std::string& rest) {
  text.clear();
  walk.take_value(text);
  text.resize(rtrim(text).size());
  std::string_view doi = " ";
  std::string_view reference = text;
  const std::size_t first_doi = text.find(kDoiMark);
  if (first_doi != std::string::npos) {
    if (ends_with(text, kDoiMark)) {
      rest.clear();
      if (!walk.at_end()) walk.take_value(rest);
      text.push_back(' ');
      text.append(alltrim(rest));
    }
    reference = std::string_view(text).substr(0, first_doi);
    doi = std::string_view(text).substr(first_doi + 2);  // from "DOI", the comma and blank left out
  }

  refs.append_blank();
  refs.set_text(f.cr, reference);
  refs.set_text(f.journal, cut_at_three_blanks(cited_journal(reference)));
  refs.set_text(f.nr, walk.vnr());
  refs.set_text(f.doi, doi);
}

}  // namespace

void reference_pass() {
  Table lines("data.dbf");
  Table core("core.dbf");
  Table refs("cr.dbf");
  refs.zap();

  RecordWalk walk(lines, core);
  const ReferenceFields f{refs.field("nr", "C"), refs.field("cr", "C"), refs.field("journalcr", "C"),
                          refs.field("doi", "C")};

  std::string text;  // the reference
  text.reserve(512);
  std::string rest;  // the line that completes a DOI
  rest.reserve(512);
  while (walk.next_record()) {
    while (walk.in_record()) {
      if (walk.tag() == kReferenceTag) {
        // The "CR " line and every continuation line after it: one reference each.
        do {
          one_reference(walk, refs, f, text, rest);
        } while (walk.continues());
      } else {
        walk.next();
      }
    }
  }

  refs.close();
  core.close();
  lines.close();
}

}  // namespace w2d
