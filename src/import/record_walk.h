// The record walk shared by the four passes over the line table data.dbf. A
// record begins at a line tagged exactly "PT " and runs up to the next such
// line or the end of the table; the k-th record belongs to the k-th row of
// core.dbf, and no pass looks a record up by its key. Lines before the first
// "PT " line, and the values of "PT " lines, are never read.
//
//   RecordWalk walk(lines, core);
//   while (walk.next_record()) {       // vnr(): the record's key nr
//     while (walk.in_record()) {       // tag(), value(): the current line
//       ... handle the line, moving on with next(), or step past it
//     }
//   }
//
// A pass may take further lines with next() (continuation lines, the rest of
// a cut value). The walk goes on from the line where the pass leaves it, so a
// "PT " line that a pass has taken as part of a value begins no record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "import/layouts.h"
#include "import/line_table.h"
#include "platform/error.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

// The key `nr` is "n" and the record number in a field of kKeyWidth bytes,
// so the number has at most seven digits and a set at most 9999999 records.
inline constexpr std::string_view kKeyPrefix = "n";
inline constexpr int kKeyDigits = kKeyWidth - static_cast<int>(kKeyPrefix.size());
inline constexpr unsigned long kMaxRecords = largest_whole(kKeyDigits);

// Sets `key` to the key of record `number` ("n1", "n2", ...). A number past
// kMaxRecords throws Error: its key would be cut and clash with another.
inline void record_key(unsigned long number, std::string& key) {
  if (number > kMaxRecords) {
    static_assert(kKeyDigits == 7, "the message names the number of digits");
    throw Error("core.dbf: more than " + whole_to_text(kMaxRecords) +
                " records; the record key nr holds at most seven digits");
  }
  key.assign(kKeyPrefix);
  append_whole(key, number);
}

// The line cursor over data.dbf and the record each line belongs to. The
// current line's tag is read once per step and held, so the checks of the
// walk and of the pass cost no further read.
class RecordWalk {
 public:
  // For the passes after the core pass: the records take the keys of the
  // rows of `core` in order, the walk moving it one row on per record.
  RecordWalk(Table& lines, Table& core) : RecordWalk(lines) {
    core_ = &core;
    core_nr_ = core.field("nr", "C");
    core.go_top();
  }
  // For the core pass, which makes the core rows: the records are numbered
  // from 1 and keyed n1, n2, ...
  explicit RecordWalk(Table& lines) : lines_(lines), fields_(line_fields(lines)) {
    vnr_.reserve(16);
    lines_.go_top();
    read_line();
  }

  // Moves past the "PT " line that begins the next record, the first one on
  // the first call, and to that record's key. False at the end of the table,
  // also when a "PT " line is its last line: such a record has no lines.
  // Called when in_record() is false.
  bool next_record() {
    if (number_ == 0) {
      while (!end_ && tag() != kRecordTag) next();
    }
    if (end_) return false;
    next();
    if (end_) return false;
    ++number_;
    if (core_ == nullptr) {
      record_key(number_, vnr_);
    } else {
      if (number_ > 1) core_->skip();
      vnr_.assign(core_->raw(core_nr_));
    }
    return true;
  }

  // Whether the current line belongs to the current record: false at the
  // next "PT " line and at the end of the table.
  bool in_record() const { return !end_ && tag() != kRecordTag; }
  // Whether the current line goes on with the field of the line before.
  bool continues() const { return !end_ && tag() == kContinuationTag; }
  bool at_end() const { return end_; }

  // The current line's tag and value (blank at the end of the table). The
  // value is valid until the walk moves.
  std::string_view tag() const { return std::string_view(tag_, kTagWidth); }
  std::string_view value() const { return lines_.raw(fields_.value); }
  void next() {
    lines_.skip();
    read_line();
  }

  // Appends the current line's value to `out` whole and moves past it. A
  // long line cut by the normalisation lies in the table as pieces: a value
  // that ends (trailing blanks aside) with the split sign, followed by a
  // continuation line with the rest. Each such piece is joined on: the sign
  // is dropped and the next value follows directly, as the line stood in the
  // export. The walk then stands on the line after the last piece. A value
  // that itself ends with the sign right before a continuation line is taken
  // for a cut.
  void take_value(std::string& out) {
    out += value();
    next();
    while (continues()) {
      const std::size_t kept = rtrim(out).size();
      if (!ends_with(std::string_view(out).substr(0, kept), kSplitSign)) break;
      out.resize(kept - kSplitSign.size());
      out += value();
      next();
    }
  }

  // Sets `out` to a joined run: the current line's value and those of the
  // continuation lines after it, each read whole by take_value() and joined
  // by one blank after its trailing blanks are removed (the last keeps its
  // own). The walk then stands on the first line after the run.
  void take_run(std::string& out) {
    out.clear();
    take_value(out);
    while (continues()) {
      out.resize(rtrim(out).size());
      out += ' ';
      take_value(out);
    }
  }

  // `vnr`, the current record's key: the nr of its core row as stored (blank
  // when core.dbf has fewer rows than the line table has records), or in the
  // core pass the key made from its number.
  std::string_view vnr() const { return vnr_; }

 private:
  void read_line() {
    end_ = lines_.eof();
    tag_ = lines_.raw(fields_.tag).data();
  }

  Table& lines_;
  LineFields fields_;
  const char* tag_ = nullptr;  // kTagWidth bytes: line_fields() checks the width
  bool end_ = false;
  Table* core_ = nullptr;
  int core_nr_ = -1;
  unsigned long number_ = 0;  // of the current record; 0 before the first
  std::string vnr_;
};

// Which of a list of tags ("AU ", "TI ", ...: two bytes and a blank) a line's
// tag is, with one table lookup on its first two bytes.
class TagSet {
 public:
  TagSet() : slots_(1u << 16, 0) {}
  explicit TagSet(std::initializer_list<std::string_view> tags) : TagSet() {
    for (std::string_view t : tags) add(t);
  }
  // Adds a tag at the next position (at most 255 tags).
  void add(std::string_view tag) { slots_[slot(tag)] = ++count_; }
  // The tag's position in the list, or -1 when it is none of them.
  int find(std::string_view tag) const {
    if (tag.size() != 3 || tag[2] != ' ') return -1;
    return static_cast<int>(slots_[slot(tag)]) - 1;
  }

 private:
  static std::size_t slot(std::string_view tag) {
    return static_cast<std::size_t>(static_cast<unsigned char>(tag[0])) << 8 | static_cast<unsigned char>(tag[1]);
  }
  std::vector<std::uint8_t> slots_;
  std::uint8_t count_ = 0;
};

}  // namespace w2d
