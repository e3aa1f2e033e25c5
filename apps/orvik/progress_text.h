// The progress of a report: the share of the expected records read, and its text.
#pragma once

#include <cstdint>
#include <string>

namespace qv::orvik {

// count / expected x 100, whole, at most 100 (0 when nothing is expected).
int progressPercent(int64_t count, int64_t expected);
// The percentage through the picture "@N3" (three characters, right-aligned) and
// "% Completed".
std::string progressText(int percent);

}  // namespace qv::orvik
