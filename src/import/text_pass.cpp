// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void text_pass() {}

}  // namespace w2d
