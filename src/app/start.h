// The start procedure: the import, then the journal map, each from its stage
// list.
#pragma once

namespace w2d {

// How a run that ends without error went.
enum class RunEnd {
  complete,    // from the records of "data.txt", or from earlier tables
  no_records,  // "data.txt" holds no record: the tables are empty
};

// The import (explanation, retry question and the import's stages), then the
// journal map's stages: overlay, map file, diversity, closing screen.
RunEnd start();

}  // namespace w2d
