// The stages of the record import. stage_list.h gives the order in which
// import_records() runs them and what opens each.
// Every stage works on files in the current working folder: it opens the
// tables it needs, and everything it leaves behind is in those files.
#pragma once

#include <cstddef>
#include <string_view>

namespace w2d {

// How the import ended.
enum class ImportEnd {
  given_up,    // at the retry question, without any change to the folder
  records,     // with one core.dbf row per record of "data.txt"
  no_records,  // with empty tables: "data.txt" holds no record (no "PT " line)
};

// The whole import: explanation, key, input check with the retry dialogue,
// then every stage below. Returns without any change to the folder when the
// user gives up at the retry question.
ImportEnd import_records();

// "data.txt" -> "data2.txt": bytes 254/255 dropped, CR LF line ends, lines
// broken with the split sign "|||" at every 100-byte block without a line feed.
// A "data.txt" that cannot be opened or read ends the run with nothing in the
// folder changed.
void normalise_input();
// Creates data.dbf, au.dbf, af.dbf, em.dbf, cs.dbf, cr.dbf, core.dbf (+ core.dbt)
// and csau.dbf empty.
void generate();
// "data2.txt" -> data.dbf, one row per line: tag (3 bytes) and value.
// "data2.txt" is read in chunks of `chunk_size` bytes (1 MiB without it); the
// start of a line that runs past a chunk is carried into the next.
void load_lines();
void load_lines(std::size_t chunk_size);
// One core.dbf row per record with its single-line fields.
void core_pass();
// Joined text fields and abstracts of core.dbf; au.dbf, af.dbf, em.dbf; au.idx.
void text_pass();
// cs.dbf with countries (reprint duplicates removed) and csau.dbf.
void address_pass();
// cr.dbf.
void reference_pass();
// de.dbf, id.dbf, wc.dbf.
void keyword_tables();
// "abstract.txt" (through "temp.txt").
void abstracts_file();
// wc10.dbf, sc.idx, "wc10.vec", then nr.idx on au.dbf and "batch.txt".
void category_counts_and_record_list();
// Its two halves: temp.dbf, wc10.dbf, sc.idx and "wc10.vec" from
// wc.dbf; then nr.idx on au.dbf and "batch.txt" from core.dbf.
void category_counts();
void record_list();

}  // namespace w2d
