#pragma once
// How a saved query's name is kept in the settings file: as the item of its sector and
// in the names of its entries. A name may hold any character; those that would break
// the file's structure or the sector name are written as "%" and two hex digits.

#include <string>
#include <string_view>

namespace qv::framework {

std::string encodeQueryName(std::string_view name);
std::string decodeQueryName(std::string_view item);

// The names of a saved query's entries: `prefix` holds the number of rows and
// prefix "_" n the rows. The prefix is the sector name, or, when that is too long for
// the file's key names, its start and a hash of the whole.
std::string queryEntryPrefix(std::string_view sector);

// Names compare without regard to letter case, as the file's keys do.
bool sameQueryName(std::string_view a, std::string_view b);

}  // namespace qv::framework
