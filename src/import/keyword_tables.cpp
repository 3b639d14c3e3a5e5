// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void keyword_tables() {}

}  // namespace w2d
