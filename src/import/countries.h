// Countries of the address table cs.dbf and the removal of reprint addresses
// that repeat an author address of their record.
#pragma once

namespace w2d {

class Table;

// The address number that marks a record's reprint address in cs.dbf.
inline constexpr int kReprintPosition = 999;

// On the open cs.dbf: sets every row's country (the text after the address's
// last comma; "USA" for United States addresses) and drops one final full
// stop from country and address; then builds nr.idx, flags every reprint row
// that repeats an earlier author address of the same record (same part
// before the country, same country) and packs the table.
void countries_and_reprints(Table& addresses);

}  // namespace w2d
