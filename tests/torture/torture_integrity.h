#pragma once
// The store's integrity check, as the torture tests use it.

#include <string>
#include <vector>

namespace qv::torture {

// Runs the integrity check on the data file at `path` (enciphered under `password`
// when one is given) through the current Env: empty when the file is sound, else its
// findings, one per line.
std::string integrityProblems(const std::string& path, const char* password = nullptr);

// The same for several files, each problem prefixed by its file.
std::string integrityProblems(const std::vector<std::string>& paths, const char* password = nullptr);

}  // namespace qv::torture
