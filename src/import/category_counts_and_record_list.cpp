// The last step of the import: the subject-category counts, then the record list.
#include "import/stages.h"

namespace w2d {

void category_counts_and_record_list() {
  category_counts();
  record_list();
}

}  // namespace w2d
