// The stored form of message catalogues and the built-in Polish catalogue.
//
// A stored catalogue is one block of bytes: an unsigned 16-bit little-endian count, then
// per entry the 16-bit little-endian id, the severity byte, the title length byte and
// title bytes, the text length byte and text bytes. Texts are Windows-1250 and carry no
// terminator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::framework {

// Severities; the same numbers are the status codes the framework returns.
enum Severity : uint8_t {
  SeverityOk = 0,
  SeverityQuery = 1,
  SeverityDefect = 2,
  SeverityFatal = 3,
  SeverityCancelled = 4,
  SeverityFailed = 5,
};

struct CatalogueRow {
  uint16_t id;
  uint8_t severity;
  std::string title;  // Windows-1250
  std::string text;
};

// Builds a stored table; titles and texts longer than 255 bytes are cut.
std::string encodeCatalogue(const std::vector<CatalogueRow>& rows);

// The built-in table, in Windows-1250 (built once; lives until the process ends).
std::string_view builtInCatalogue();

}  // namespace qv::framework
