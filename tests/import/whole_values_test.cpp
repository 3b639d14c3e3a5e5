// A value is read whole wherever it is read: a long line that the
// normalisation cut into pieces is one line again for the titles, abstracts,
// author rows, references, keywords and the reprint address; the author
// keywords and the reprint address take their continuation lines; a bracket
// that names one author is linked; LF and CR LF exports give the same tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_fixture.h"
#include "import/stage_list.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace w2d {
namespace {

using test::TempDir;
using test::text_of;

// One record of an export, line by line. at_block() makes a line begin a
// 100-byte block, so that the normalisation cuts it after its first 100
// bytes and after every further 100 (a line beginning elsewhere is cut at
// other places, or not at all): the line before it gets trailing blanks up
// to the end of its block, which every reader removes.
class Record {
 public:
  Record& line(const std::string& text) {
    text_ += text + "\n";
    return *this;
  }
  Record& at_block(const std::string& text) {
    const std::size_t used = text_.size() % 100;
    if (used != 0) {
      text_.pop_back();
      text_.append(100 - used, ' ');
      text_ += '\n';
    }
    return line(text);
  }
  std::string end() const { return text_ + "ER\n"; }

 private:
  std::string text_ = "PT J\n";
};

struct WholeCase {
  const char* what;
  std::string input;
  const char* table;
  std::vector<const char*> fields;
  // The rows of those fields, each value without its blanks around it (the
  // numbers stand right-aligned).
  std::vector<std::vector<std::string>> rows;
};

std::vector<std::vector<std::string>> rows_of(const char* table, const std::vector<const char*>& fields) {
  std::vector<std::vector<std::string>> columns;
  for (const char* f : fields) columns.push_back(test::column(table, f));
  std::vector<std::vector<std::string>> rows(columns.empty() ? 0 : columns[0].size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const auto& c : columns) rows[r].emplace_back(alltrim(c[r]));
  }
  return rows;
}

// A title with a two-byte character across its first cut.
const std::string kTitle = text_of(96) + "\xC3\xA9" + text_of(150, 'A');
const std::string kLongName = "Roe, " + text_of(145, 'A');
const std::string kAbstract = text_of(320, 'a');
const std::string kJournal = std::string(90, 'J');
const std::string kDoiRest = "10.1000/" + text_of(150, 'a');
const std::string kKeywords = "keyword number 01; keyword number 02; keyword number 03; keyword number 04; "
                              "keyword number 05; keyword number 06; keyword number 07; keyword number 08;";

const std::vector<WholeCase> kCases = {
    {"a title cut twice", Record().at_block("TI " + kTitle).end(), "core.dbf", {"ti"}, {{kTitle}}},
    {"a title cut once, with a continuation line",
     Record().at_block("TI " + kTitle.substr(0, 150)).line("   and more").end(),
     "core.dbf",
     {"ti"},
     {{kTitle.substr(0, 150) + " and more"}}},
    {"an abstract cut three times", Record().at_block("AB " + kAbstract).end(), "core.dbf", {"ab"}, {{kAbstract}}},
    {"author lines cut once and twice take one position each",
     Record().at_block("AF " + kLongName).line("   Lee, Kim").at_block("   " + kLongName.substr(0, 120)).end(),
     "af.dbf",
     {"nr", "au", "aunr"},
     {{"n1", kLongName.substr(0, 80), "1"}, {"n1", "Lee, Kim", "2"}, {"n1", kLongName.substr(0, 80), "3"}}},
    {"an author line cut once: the table of short names",
     Record().at_block("AU " + kLongName.substr(0, 120)).line("   Lee, K").end(),
     "au.dbf",
     {"nr", "au", "aunr"},
     {{"n1", kLongName.substr(0, 80), "1"}, {"n1", "Lee, K", "2"}}},
    {"references cut once and twice: one row each, journal and DOI from the whole",
     Record()
         .at_block("CR Roe R, 2001, " + kJournal + ", V1, P2, DOI 10.1000/abc")
         .at_block("   Doe J, 2002, " + kJournal + kJournal + ", V3, P4")
         .line("   Lee K, 2003, J Z, V5, P6")
         .end(),
     "cr.dbf",
     {"nr", "cr", "journalcr", "doi"},
     {{"n1", ("Roe R, 2001, " + kJournal).substr(0, 90), kJournal.substr(0, 40), "DOI 10.1000/abc"},
      {"n1", ("Doe J, 2002, " + kJournal).substr(0, 90), kJournal.substr(0, 40), ""},
      {"n1", "Lee K, 2003, J Z, V5, P6", "J Z", ""}}},
    {"a reference ending in \", DOI\" takes the whole cut line after it",
     Record()
         .line("CR Roe R, 2001, J X, V1, P2, DOI")
         .at_block("   " + kDoiRest)
         .line("   Lee K, 2003, J Z, V5, P6")
         .end(),
     "cr.dbf",
     {"nr", "cr", "journalcr", "doi"},
     {{"n1", "Roe R, 2001, J X, V1, P2", "J X", ("DOI " + kDoiRest).substr(0, 90)},
      {"n1", "Lee K, 2003, J Z, V5, P6", "J Z", ""}}},
    {"author keywords over three lines, one of them cut",
     Record().line("DE alpha; beta;").at_block("   " + kKeywords).line("   gamma; delta").end(),
     "de.dbf",
     {"au", "aunr"},
     {{"alpha", "1"},
      {"beta", "2"},
      {"keyword number 01", "3"},
      {"keyword number 02", "4"},
      {"keyword number 03", "5"},
      {"keyword number 04", "6"},
      {"keyword number 05", "7"},
      {"keyword number 06", "8"},
      {"keyword number 07", "9"},
      {"keyword number 08", "10"},
      {"gamma", "11"},
      {"delta", "12"}}},
    {"author keywords and the reprint address in the core row",
     Record()
         .line("DE alpha; beta;")
         .line("   gamma; delta")
         .line("RP Roe, R (corresponding author), Univ X, Dept Y,")
         .line("   Oslo, Norway.")
         .end(),
     "core.dbf",
     {"de", "rp"},
     {{"alpha; beta; gamma; delta", "Roe, R (corresponding author), Univ X, Dept Y, Oslo, Norway."}}},
    {"joined author keywords are cut to the field's 254 bytes",
     Record().line("DE " + std::string(200, 'k') + ";").line("   " + std::string(100, 'm')).end(),
     "core.dbf",
     {"de"},
     {{std::string(200, 'k') + "; " + std::string(52, 'm')}}},
    {"a one-name bracket beside a two-name one",
     Record()
         .line("AU Roe, R")
         .line("   Doe, J")
         .line("AF Roe, Rita")
         .line("   Doe, Jon")
         .line("C1 [Roe, Rita] Univ X, Oslo, Norway.")
         .line("   [Roe, Rita; Doe, Jon] Univ Y, Bergen, Norway.")
         .end(),
     "csau.dbf",
     {"nr", "afnr", "csnr"},
     {{"n1", "1", "1"}, {"n1", "1", "2"}, {"n1", "2", "2"}}},
    {"a value ending in the sign before a continuation line is taken for a cut",
     Record().line("AU Roe, R|||").line("   Doe, J").line("AU Lee, K|||").line("TI t").end(),
     "au.dbf",
     {"au", "aunr"},
     {{"Roe, RDoe, J", "1"}, {"Lee, K|||", "1"}}},
};

TEST(WholeValues, EachValueIsReadWhole) {
  for (const WholeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::run_import(c.input, kLastImportStage);
    EXPECT_EQ(rows_of(c.table, c.fields), c.rows);
  }
}

// The abstracts file holds the abstract whole, its bytes as in the export.
TEST(WholeValues, AbstractFileHoldsTheWholeAbstract) {
  TempDir dir;
  test::run_import(Record().at_block("AB " + kAbstract).end(), kLastImportStage);
  EXPECT_EQ(test::read_file("abstract.txt"), "n1      | " + kAbstract);
}

std::string with_crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The same export with LF and with CR LF line ends: the cuts fall elsewhere,
// the tables and files are the same byte for byte (the memo file aside, whose
// texts keep the blanks that pad their last piece).
TEST(WholeValues, LineEndsChangeNoTable) {
  std::string input;
  for (const WholeCase& c : kCases) input += c.input;
  TempDir dir;
  fs::create_directory("lf");
  fs::create_directory("crlf");
  fs::current_path("lf");
  test::run_import(input, kLastImportStage);
  fs::current_path("../crlf");
  test::run_import(with_crlf(input), kLastImportStage);
  fs::current_path("..");
  ASSERT_NE(test::read_file("lf/data2.txt"), test::read_file("crlf/data2.txt"));
  for (const char* name : {"core.dbf", "au.dbf", "af.dbf", "em.dbf", "cs.dbf", "csau.dbf", "cr.dbf", "de.dbf",
                           "id.dbf", "wc.dbf", "wc10.dbf", "wc10.vec", "batch.txt", "abstract.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::read_file(std::string("lf/") + name), test::read_file(std::string("crlf/") + name));
  }
  std::vector<std::string> lf_memos = test::column("lf/core.dbf", "ab");
  std::vector<std::string> crlf_memos = test::column("crlf/core.dbf", "ab");
  for (std::string& m : lf_memos) m.resize(rtrim(m).size());
  for (std::string& m : crlf_memos) m.resize(rtrim(m).size());
  EXPECT_EQ(lf_memos, crlf_memos);
}

}  // namespace
}  // namespace w2d
