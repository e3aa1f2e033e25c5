/*
 * One-line forwards to the locale tables, the ANSI code page and the value layer's text
 * comparison; no state is kept here, and only matchCaseFold chains two mappings, locale first.
 */
#include "query/expression_locale.h"

#include "platform/codepage.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/text_compare.h"

namespace qv {

bool isLocaleLetter(unsigned char c) { return localeTables().isLetter(c); }
unsigned char localeUpper(unsigned char c) { return localeTables().toUpper(c); }
unsigned char localeLower(unsigned char c) { return localeTables().toLower(c); }
unsigned char matchCaseFold(unsigned char c) { return platform::ansiCodePage().toUpper(localeTables().toUpper(c)); }

int compareNames(std::string_view a, std::string_view b) { return compareTextNoCase(a, b); }

}  // namespace qv
