// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void abstracts_file() {}

}  // namespace w2d
