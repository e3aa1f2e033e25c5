/*
 * Prints a figure as a single line on stdout and flushes it at once.
 */
#include "tests/torture/torture_settings.h"

#include <cstdio>

namespace qv::torture {

void reportFigure(const std::string& name, uint64_t value) {
  std::printf("[ figures ] %s: %llu\n", name.c_str(), static_cast<unsigned long long>(value));
  std::fflush(stdout);
}

}  // namespace qv::torture
