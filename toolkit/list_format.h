// The list control's format text: one group per column, for example
// "80L(2)|M~name~L(2)@s30@" is a column 80 dialog units wide, left-aligned with an
// indent of 2, with a right border (|), resizable (M), headed "name" (left, indent 2),
// shown through the picture "@s30".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::tk {

struct ListColumn {
  int width = 0;          // dialog units; 0 = the rest
  char align = 'L';       // L, R, C or D (decimal)
  int indent = 0;
  bool rightBorder = false;
  bool resizable = false;
  bool underline = false;
  std::string header;
  char headerAlign = 'L';
  int headerIndent = 0;
  std::string picture;    // "@s30"; empty: the text as it stands
};

// Parses a format text; false when it is malformed (then *out holds the columns read).
bool parseListFormat(std::string_view format, std::vector<ListColumn>* out);

}  // namespace qv::tk
