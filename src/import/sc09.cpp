// The last step of the import: the subject-category counts, then the record list.
#include "import/stages.h"

namespace w2d {

void sc09() {
  category_counts();
  record_list();
}

}  // namespace w2d
