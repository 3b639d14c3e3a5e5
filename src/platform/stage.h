// The entries of the program's stage lists (the import's, import/stage_list.h,
// and the journal map's, journalmap/stage_list.h) and how one is run: the
// stage's opening, which sets the console's state for it, then its work. The
// openings and the dialogue screens are the only places that set the
// console's state; the stages themselves leave it as they find it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/error.h"

namespace w2d {

// What runs before a stage's own work. The tables of the stage before are
// closed already (each stage closes what it opened), so what is left to do is
// the console's part.
enum class Opening {
  none,
  reset,            // echo off and the echo file closed
  reset_and_clear,  // the reset, then a cleared screen
  output_off,       // console output off, until a screen switches it on
};

// Sets the console as `opening` says.
void open_stage(Opening opening);

// One stage of a list: which it is, its name, its opening, its work, and the
// files it makes as the report of a stage that runs out of memory names them
// ("cannot make <makes>: out of memory"). A screen makes no file of its own
// ("") and has no report of its own. The work takes what the list's stages
// hand on to each other (`Context`), when there is anything.
template <class Id, class... Context>
struct StageEntry {
  Id stage;
  std::string_view name;
  Opening opening;
  void (*work)(Context&...);
  std::string_view makes;
};

// Runs the stage's opening, then its work.
template <class Id, class... Context>
void run_stage(const StageEntry<Id, Context...>& entry, Context&... context) {
  open_stage(entry.opening);
  if (entry.makes.empty()) {
    entry.work(context...);
    return;
  }
  reporting_out_of_memory("cannot make", entry.makes, [&] { entry.work(context...); });
}

// Whether every entry of `list` stands at the place of its stage in the
// stages' enumeration, so that an entry is found by its stage.
template <class Entry, std::size_t N>
constexpr bool in_stage_order(const std::array<Entry, N>& list) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(list[i].stage) != i) return false;
  }
  return true;
}

// Runs every stage of `list` from `from` up to and including `up_to`, in list
// order.
template <class Id, std::size_t N, class... Context>
void run_stages(const std::array<StageEntry<Id, Context...>, N>& list, Id from, Id up_to, Context&... context) {
  for (auto i = static_cast<std::size_t>(from); i <= static_cast<std::size_t>(up_to); ++i) {
    run_stage(list[i], context...);
  }
}

}  // namespace w2d
