/*
 * Turns the store's integrity report into text that a test can compare with an empty string and
 * print on failure; the overload for several paths is built on the one for a single path.
 */
#include "tests/torture/torture_integrity.h"

#include "platform/env.h"
#include "store/quorvane/integrity_check.h"

namespace qv::torture {

std::string integrityProblems(const std::string& path, const char* password) {
  quorvane::CheckOptions options;
  if (password != nullptr) options.ownerPassword = password;
  const quorvane::IntegrityReport report = quorvane::checkIntegrity(platform::Env::current(), path, options);
  if (report.sound()) return "";
  // The reason is in openError here, and the fixed words keep the result from being empty, which
  // would read as sound.
  if (report.status == quorvane::IntegrityStatus::kCannotOpen) return "cannot check: " + report.openError;
  std::string out;
  for (const quorvane::IntegrityFinding& f : report.findings) out += quorvane::formatFinding(f) + "\n";
  return out;
}

std::string integrityProblems(const std::vector<std::string>& paths, const char* password) {
  std::string out;
  for (const std::string& path : paths) {
    const std::string problems = integrityProblems(path, password);
    if (!problems.empty()) out += path + ": " + problems;
  }
  return out;
}

}  // namespace qv::torture
