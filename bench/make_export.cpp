// Writes a large synthetic Web of Science "Save to File" export to standard
// output, for benchmarks: make_export N [crlf] > data.txt. The same N always
// gives the same bytes. Records mix the fields of real exports: many authors
// (AU, AF, C1 with bracketed author lists, EM), 30-60 cited references with
// DOIs, long one-line abstracts, keyword and category lists, RP, funding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// xorshift64*: small, fast and the same on every platform.
class Rng {
 public:
  // A zero seed is replaced by 1 because every shift and xor of an all-zero state gives zero
  // again, so the generator would return 0 forever.
  explicit Rng(std::uint64_t seed) : s_(seed ? seed : 1) {}
  // Three xor-shifts advance the state, and the final multiply scrambles only the value returned,
  // not the stored state, so the whole sequence follows from the seed alone.
  std::uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 2685821657736338717ULL;
  }
  // Uniform in [lo, hi].
  int in(int lo, int hi) {
    // Takes next() modulo the span hi - lo + 1 and shifts it up: in(1, 6) takes next() % 6, a
    // value 0 to 5, and returns 1 to 6. Needs hi >= lo.
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  template <std::size_t N>
  const char* pick(const char* const (&list)[N]) {
    return list[next() % N];
  }

 private:
  std::uint64_t s_;
};

// People and institutions are invented, with the shapes of real ones: particles
// ("van Ost", "De Ventis"), hyphens, apostrophes, several given names, initials
// with full stops, names that differ only in case ("MacDorn", "Macdorn") or by a
// prefix ("Li", "Liu").
const char* const kLast[] = {
    "Smith", "Garcia", "Mueller", "Wang", "Li", "Zhang", "Kim", "Nguyen", "Rossi", "Dubois",
    "Marendorfer", "Drosmann", "Tarvel", "van Ost", "MacDorn", "Macdorn", "Veld", "Brimwell",
    "Tokinaga", "Dumarchel", "Fernandez-Lopez", "O'Brien", "Kowalski", "Andersson", "Yamamoto",
    "Silva", "Santos", "Ivanov", "Petrov", "Cohen", "Schmidt", "Martin", "Lopez", "Chen", "Liu",
    "Huang", "Park", "Singh", "Kumar", "Ahmed", "Oliveira", "Jensen", "Nielsen", "De Ventis"};
const char* const kFirst[] = {
    "Anna", "Wiep", "Osvald", "Toon", "Teun Bas", "Reinhold", "Gert T.", "Dale", "Marlowe K.",
    "Gaspard", "Maria Jose", "Wei", "Jun", "Min-Jung", "Thi Hoa", "Giulia", "Pierre-Yves",
    "Egon", "Marianne W.", "Rodrigo", "Ahmed", "Priya", "Sven", "Yuki", "Olga", "Joao Paulo"};
const char* const kInstitution[] = {
    "Univ Veldhaven, Veldhaven Sch Commun Res VSCoR", "Otto Brenk Gesell, Adm Headquarters",
    "Ostmar Univ, Ctr Sci & Technol Studies", "Univ Ashdon, TPRU", "ORIGENO CNIF UPX",
    "Univ Coast Arvale, Dept Stat", "Eastern Acad Sci, Inst Sci & Technol Informat",
    "Katholieke Univ Halmen, Ctr R&D Monitoring RDMON", "Univ Thornleybrook, Stat Netmetric Res Grp",
    "Cedarly Univ, Sch Informat & Comp", "Univ Rivebois, ESBD", "Jiangrou Univ, Sch Publ Policy & Management",
    "Gaeon Natl Univ, Dept Ind Engn", "Univ Boa Serra, Fac Med", "Vastergard Inst, Dept Med Epidemiol & Biostat"};
const char* const kPlace[] = {
    "NL-1017 KP Amsterdam, Netherlands", "D-80797 Munich, Germany", "NL-2312 BK Leiden, Netherlands",
    "Brighton BN2 4RT, E Sussex, England", "Valencia 46015, Spain", "Irvine, CA 92614 USA",
    "Beijing 100086, Peoples R China", "B-3000 Leuven, Belgium", "Wolverhampton WV3 9DQ, W Midlands, England",
    "Bloomington, IN 47401 USA", "Montreal, PQ H2X 1Y4, Canada", "Beijing 100029, Peoples R China",
    "Seoul 135080, South Korea", "BR-04101300 Sao Paulo, Brazil", "S-11428 Stockholm, Sweden"};
struct Journal {
  const char* title;
  const char* j9;
  const char* publisher;
  const char* issn;
};
const Journal kJournal[] = {
    {"SCIENTOMETRICS", "SCIENTOMETRICS", "SPRINGER", "0138-9130"},
    {"JOURNAL OF INFORMETRICS", "J INFORMETR", "ELSEVIER", "1751-1577"},
    {"JOURNAL OF THE ASSOCIATION FOR INFORMATION SCIENCE AND TECHNOLOGY", "J ASSOC INF SCI TECH",
     "WILEY", "2330-1635"},
    {"RESEARCH POLICY", "RES POLICY", "ELSEVIER", "0048-7333"},
    {"PLOS ONE", "PLOS ONE", "PUBLIC LIBRARY SCIENCE", "1932-6203"},
    {"NATURE", "NATURE", "NATURE PORTFOLIO", "0028-0836"},
    {"PHYSICAL REVIEW LETTERS", "PHYS REV LETT", "AMER PHYSICAL SOC", "0031-9007"},
    {"PROCEEDINGS OF THE NATIONAL ACADEMY OF SCIENCES OF THE UNITED STATES OF AMERICA",
     "P NATL ACAD SCI USA", "NATL ACAD SCIENCES", "0027-8424"},
    {"JOURNAL OF STATISTICS AND DATA SCIENCE EDUCATION", "J STAT DATA SCI EDUC", "TAYLOR & FRANCIS",
     "2693-9169"},
    {"QUANTITATIVE SCIENCE STUDIES", "QUANT SCI STUD", "MIT PRESS", "2641-3337"}};
const char* const kCategory[] = {
    "Computer Science, Interdisciplinary Applications", "Information Science & Library Science",
    "Multidisciplinary Sciences", "Management", "Physics, Multidisciplinary", "Economics",
    "Education & Educational Research", "Statistics & Probability", "Planning & Development",
    "Biochemistry & Molecular Biology", "Oncology", "Neurosciences", "Environmental Sciences",
    "Engineering, Electrical & Electronic", "Mathematics, Applied"};
const char* const kArea[] = {
    "Computer Science", "Information Science & Library Science", "Science & Technology - Other Topics",
    "Business & Economics", "Physics", "Education & Educational Research", "Mathematics",
    "Public Administration", "Biochemistry & Molecular Biology", "Oncology", "Neurosciences & Neurology",
    "Environmental Sciences & Ecology", "Engineering"};
const char* const kWord[] = {
    "citation", "analysis", "network", "journals", "science", "indicators", "impact", "research",
    "the", "of", "and", "in", "a", "to", "for", "with", "mapping", "diversity", "interdisciplinarity",
    "overlay", "maps", "bibliometric", "evaluation", "patents", "collaboration", "countries",
    "universities", "performance", "normalization", "field", "classification", "co-citation",
    "measures", "data", "we", "show", "that", "is", "are", "this", "study", "results", "model"};
const char* const kKeyword[] = {
    "SCIENCE", "CITATION", "IMPACT", "INDICATORS", "JOURNALS", "NETWORKS", "INTERDISCIPLINARITY",
    "DIVERSITY", "MAPS", "COLLABORATION", "H-INDEX", "PEER-REVIEW", "PATTERNS", "KNOWLEDGE"};
const char* const kCitedJournal[] = {
    "SCIENTOMETRICS", "J INFORMETR", "J AM SOC INF SCI TEC", "RES POLICY", "NATURE", "SCIENCE",
    "P NATL ACAD SCI USA", "PLOS ONE", "J DOC", "INFORM PROCESS MANAG", "RES EVALUAT", "SOC STUD SCI"};
const char* const kMonth[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT",
                              "NOV", "DEC"};

class Writer {
 public:
  // Reserves 1 MiB up front. The line ending is chosen once: CRLF when asked for on the command
  // line, LF otherwise.
  explicit Writer(bool crlf) : eol_(crlf ? "\r\n" : "\n") { buf_.reserve(1 << 20); }
  ~Writer() { flush(); }
  // Callers append partial lines straight into this buffer and end each with eol(), which is where
  // the flush check happens.
  std::string& buf() { return buf_; }
  void eol() {
    buf_ += eol_;
    // Flushes only at line ends and only once the buffer passes 1 MiB minus 64 KiB, so lines go
    // out whole and the margin leaves room for the next line within the reserved capacity.
    if (buf_.size() > (1 << 20) - 65536) flush();
  }
  void line(std::string_view tag, std::string_view value) {
    buf_ += tag;
    buf_ += value;
    eol();
  }
  void flush() {
    // A short write ends the program with status 1 rather than leaving a truncated export. An
    // empty buffer writes nothing, so the destructor's flush after main's own flush does nothing.
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), stdout) != buf_.size()) {
      std::perror("make_export: write");
      std::exit(1);
    }
    buf_.clear();
  }

 private:
  std::string_view eol_;
  std::string buf_;
};

struct Author {
  const char* last;
  const char* first;
};

// Appends n words from kWord separated by single spaces, with no leading or trailing space; an n
// of 0 leaves out unchanged.
void words(Rng& rng, std::string& out, int n) {
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += rng.pick(kWord);
  }
}

// Initials of a first name: "Teun Bas" -> "TB", "Pierre-Yves" -> "PY".
void initials(const char* first, std::string& out) {
  // A character is kept when it opens the name or follows a space or hyphen, but a full stop in
  // that place is skipped: "Gert T." gives "GT" and "Min-Jung" gives "MJ".
  bool start = true;
  for (const char* p = first; *p; ++p) {
    if (start && *p != '.') out += *p;
    start = (*p == ' ' || *p == '-');
  }
}

void record(Rng& rng, Writer& w, long serial) {
  std::string& b = w.buf();
  std::string s;
  // Type C comes out once in 21 draws (a 0 from 0 to 20), and type J otherwise.
  w.line("PT ", rng.in(0, 20) == 0 ? "C" : "J");

  // Most records have a handful of authors, a few are large collaborations.
  const int r = rng.in(0, 99);
  // Author counts by r: 0-69 gives 1-6 authors, 70-96 gives 7-25 and 97-99 gives 50-300. The
  // largest case sets the size of the authors array below.
  const int n_auth = r < 70 ? rng.in(1, 6) : r < 97 ? rng.in(7, 25) : rng.in(50, 300);
  Author authors[300];
  for (int i = 0; i < n_auth; ++i) authors[i] = {rng.pick(kLast), rng.pick(kFirst)};
  // The tag goes only on the first line, and later authors go on continuation lines opened by
  // three spaces. AU carries initials and AF the full given names, for the same authors in the
  // same order.
  for (int i = 0; i < n_auth; ++i) {
    b += i ? "   " : "AU ";
    b += authors[i].last;
    b += ", ";
    initials(authors[i].first, b);
    w.eol();
  }
  for (int i = 0; i < n_auth; ++i) {
    b += i ? "   " : "AF ";
    b += authors[i].last;
    b += ", ";
    b += authors[i].first;
    w.eol();
  }
  s.clear();
  words(rng, s, rng.in(6, 30));
  // Titles wrap at about 70 characters onto continuation lines.
  b += "TI ";
  // col counts the characters since the last break, and once it passes 70 the next space starts a
  // new line. The two spaces written here plus the space at s[pos] indent the continuation by
  // three, like the other continuation lines.
  for (std::size_t pos = 0, col = 0; pos < s.size(); ++pos, ++col) {
    if (col > 70 && s[pos] == ' ') {
      w.eol();
      b += "  ";
      col = 0;
    }
    b += s[pos];
  }
  w.eol();
  // The journal is drawn once and reused for SO here and for PU, SN, J9 and JI further down, so
  // those fields agree within a record.
  const Journal& j = kJournal[rng.next() % (sizeof kJournal / sizeof kJournal[0])];
  w.line("SO ", j.title);
  // English comes out in 30 of 31 draws, and on the next line Article comes out in 10 of 11.
  w.line("LA ", rng.in(0, 30) ? "English" : "Spanish");
  w.line("DT ", rng.in(0, 10) ? "Article" : "Proceedings Paper");
  s.clear();
  // Author keywords are 3 to 8 phrases of 1 to 3 words joined by "; ". The ID list below draws 2
  // to 9 keywords and can repeat one.
  for (int i = 0, n = rng.in(3, 8); i < n; ++i) {
    if (i) s += "; ";
    words(rng, s, rng.in(1, 3));
  }
  w.line("DE ", s);
  s.clear();
  for (int i = 0, n = rng.in(2, 9); i < n; ++i) {
    if (i) s += "; ";
    s += rng.pick(kKeyword);
  }
  w.line("ID ", s);
  s.clear();
  // The abstract stays on a single line of 100 to 400 words, the longest lines of the export.
  words(rng, s, rng.in(100, 400));
  s += '.';
  w.line("AB ", s);

  // Addresses with bracketed author lists, one per line.
  const int n_addr = rng.in(1, n_auth < 5 ? n_auth : 5);
  // Authors are dealt round the addresses by index: with 7 authors and 3 addresses, address 0
  // lists authors 0, 3 and 6, address 1 lists 1 and 4, and address 2 lists 2 and 5. n_addr never
  // exceeds n_auth, so each bracket holds at least one name. At most 12 names are listed per
  // address.
  for (int a = 0; a < n_addr; ++a) {
    b += a ? "   [" : "C1 [";
    for (int i = a, k = 0; i < n_auth && k < 12; i += n_addr, ++k) {
      if (k) b += "; ";
      b += authors[i].last;
      b += ", ";
      b += authors[i].first;
    }
    b += "] ";
    b += rng.pick(kInstitution);
    b += ", ";
    b += rng.pick(kPlace);
    b += '.';
    w.eol();
  }
  // The reprint author is always the first author, written with initials as in AU.
  b += "RP ";
  b += authors[0].last;
  b += ", ";
  initials(authors[0].first, b);
  b += " (corresponding author), ";
  b += rng.pick(kInstitution);
  b += ", ";
  b += rng.pick(kPlace);
  b += '.';
  w.eol();
  b += "EM ";
  // Writes one to three addresses, never more than there are authors, built from the first
  // authors' last names.
  for (int i = 0, n = rng.in(1, 3); i < n && i < n_auth; ++i) {
    if (i) b += "; ";
    // OR-ing 0x20 lowercases ASCII capitals and leaves lowercase letters and hyphens as they are,
    // while spaces and apostrophes are dropped: "van Ost" becomes "vanost" and "O'Brien" becomes
    // "obrien".
    for (const char* p = authors[i].last; *p; ++p)
      if (*p != ' ' && *p != '\'') b += static_cast<char>(*p | 0x20);
    b += std::to_string(rng.in(1, 99));
    b += "@example.org";
  }
  w.eol();
  // Funding lines appear in one record in three.
  if (rng.in(0, 2) == 0) {
    w.line("FU ", "Northern Natural Science Foundation of Arden [71600013]; Veldoran Research Council [VRC-2020-StG-900071]");
    s.clear();
    words(rng, s, rng.in(20, 60));
    w.line("FX ", s);
  }

  const int n_ref = rng.in(30, 60);
  for (int i = 0; i < n_ref; ++i) {
    b += i ? "   " : "CR ";
    // Each cited author gets a random last name but the initials of a random author of the citing
    // record.
    const Author& a = authors[rng.next() % static_cast<unsigned>(n_auth)];
    b += rng.pick(kLast);
    b += ' ';
    initials(a.first, b);
    b += ", ";
    b += std::to_string(rng.in(1960, 2024));
    b += ", ";
    b += rng.pick(kCitedJournal);
    b += ", V";
    b += std::to_string(rng.in(1, 120));
    b += ", P";
    b += std::to_string(rng.in(1, 2000));
    // Three references in four carry a DOI.
    if (rng.in(0, 3)) {
      b += ", DOI 10.";
      b += std::to_string(rng.in(1000, 9999));
      b += "/j.";
      b += std::to_string(rng.next() % 1000000000ULL);
    }
    w.eol();
  }
  w.line("NR ", std::to_string(n_ref));
  // Citation counts are 0 to 150 in nine records of ten and 150 to 20000 in the tenth. Z9 below
  // adds 0 to 5, so it is never below TC.
  const int tc = rng.in(0, 9) ? rng.in(0, 150) : rng.in(150, 20000);
  w.line("TC ", std::to_string(tc));
  w.line("Z9 ", std::to_string(tc + rng.in(0, 5)));
  w.line("U1 ", std::to_string(rng.in(0, 20)));
  w.line("U2 ", std::to_string(rng.in(0, 200)));
  w.line("PU ", j.publisher);
  // PI, PA and EI are the same fixed text in every record, whatever journal was drawn.
  w.line("PI ", "DORDRECHT");
  w.line("PA ", "VAN GODEWIJCKSTRAAT 30, 3311 GZ DORDRECHT, NETHERLANDS");
  w.line("SN ", j.issn);
  w.line("EI ", "1588-2861");
  w.line("J9 ", j.j9);
  w.line("JI ", j.j9);
  const int year = rng.in(1990, 2025);
  s = kMonth[rng.next() % 12];
  w.line("PD ", s);
  w.line("PY ", std::to_string(year));
  w.line("VL ", std::to_string(rng.in(1, 130)));
  if (rng.in(0, 3)) w.line("IS ", std::to_string(rng.in(1, 12)));
  const int bp = rng.in(1, 3000);
  const int pages = rng.in(1, 40);
  w.line("BP ", std::to_string(bp));
  // EP is BP + pages - 1, so a one-page paper has equal BP and EP, and PG matches the range.
  w.line("EP ", std::to_string(bp + pages - 1));
  // The DOI ends in the record's serial, so no two records of one export share a DI.
  b += "DI 10.1007/s11192-";
  b += std::to_string(rng.in(100, 999));
  b += '-';
  b += std::to_string(serial);
  w.eol();
  w.line("PG ", std::to_string(pages));
  s.clear();
  for (int i = 0, n = rng.in(1, 4); i < n; ++i) {
    if (i) s += "; ";
    s += rng.pick(kCategory);
  }
  w.line("WC ", s);
  s.clear();
  for (int i = 0, n = rng.in(1, 3); i < n; ++i) {
    if (i) s += "; ";
    s += rng.pick(kArea);
  }
  w.line("SC ", s);
  w.line("GA ", "AB1CD");
  char ut[32];
  // The serial is offset and zero-padded to 15 digits: serial 1 gives "WOS:000100000000001".
  std::snprintf(ut, sizeof ut, "WOS:%015ld", 100000000000L + serial);
  w.line("UT ", ut);
  w.line("DA ", "2025-01-01");
  // ER ends the record, and the extra eol leaves a blank line before the next one.
  w.line("ER", "");
  w.eol();
}

}  // namespace

int main(int argc, char** argv) {
  // Accepts N alone, or N followed by the literal word crlf. Anything else is a usage error with
  // status 2.
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "crlf") != 0)) {
    std::fprintf(stderr, "usage: make_export N [crlf] > data.txt\n");
    return 2;
  }
  // strtol reads only leading digits, so an argument without them parses as 0, which writes just
  // the header and EF lines.
  const long n = std::strtol(argv[1], nullptr, 10);
  if (n < 0) {
    std::fprintf(stderr, "make_export: N must be 0 or more\n");
    return 2;
  }
  Writer w(argc == 3);
  w.line("FN ", "Clarivate Analytics Web of Science");
  w.line("VR ", "1.0");
  // A fixed seed and one generator shared by all records make the output depend only on N and the
  // line ending. Records are drawn in serial order, so the first k records are the same for any N
  // >= k.
  Rng rng(0x5eed);
  for (long i = 1; i <= n; ++i) record(rng, w, i);
  w.line("EF", "");
  // This explicit flush hands every byte to stdio before the fflush check below; the Writer's
  // destructor then finds an empty buffer.
  w.flush();
  // fflush reports errors from stdio's own buffer, which may still hold bytes that fwrite
  // accepted.
  if (std::fflush(stdout) != 0) {
    std::perror("make_export: write");
    return 1;
  }
  return 0;
}
