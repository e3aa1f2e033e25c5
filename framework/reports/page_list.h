#pragma once
// The page list of the preview: which pages of a report are to be printed, written as
// items separated by "," — a page number ("5") or a range ("1-3") with 1 <= first <= last.
// An item that is neither is ignored; an empty list holds no page.

#include <string>
#include <string_view>
#include <vector>

namespace qv::framework {

bool pageListed(std::string_view list, int page);

// "1-" followed by the number of pages: every page.
std::string allPages(int pageCount);

// For page n from the last down to 1: when n is not listed, deletes its image file and
// removes its name from `images` (names in page order). Returns the number of pages dropped.
int dropUnlistedPages(std::string_view list, std::vector<std::string>* images);

// Deletes page n's image file and removes its name; false when there is no page n.
bool dropPageImage(int page, std::vector<std::string>* images);

}  // namespace qv::framework
