// Reading production records back: CSV text cut into rows of cells, the
// way the record writes them (RFC 4180 quoting, a cell may hold line
// breaks inside its quotes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

using RecordCells = std::vector<std::string>;

// Every row of `text`; a last line without its line end is a row too, an
// empty line is none. Quotes are taken off and doubled quotes made single;
// a defusing apostrophe stays, as a spreadsheet shows it.
[[nodiscard]] std::vector<RecordCells> ParseRecordText(std::string_view text);

}  // namespace tessary
