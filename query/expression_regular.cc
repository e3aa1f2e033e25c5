// Regular expressions run on RE2, whose automata never backtrack: time linear in the text,
// memory within max_mem. Texts and patterns are bytes of the ANSI code page; they are matched
// in their UTF-8 form, converted through our own tables, so that one character of the code
// page is one character to the pattern ("." "[ąę]") and case-insensitive matching folds the
// national letters by their Unicode case (Ł and ł, Ó and ó).

#include "query/expression_regular.h"

#include <re2/re2.h>

#include <memory>
#include <string>

#include "platform/codepage.h"

namespace qv {

namespace {

// The compiled program and the automata built while searching share this bound; a pattern
// whose program alone would exceed two thirds of it does not compile.
constexpr int64_t kRegularMaxMemory = 8 << 20;

// Where the automaton's states multiply beyond its memory (".*a.{16}c" over random letters),
// RE2 steps through the program's instructions for each byte instead: linear in the text,
// but a program of thousands of instructions over a long text takes minutes. A search is
// made only while the text's length times the program's size stays within kRegularMaxWork,
// a few tenths of a second at worst: a 64000-byte memo with a program of 500 instructions
// (a pattern of a few hundred characters), a megabyte with a program of 30.
constexpr int64_t kRegularMaxWork = int64_t{1} << 25;

// The expression compiled last on this thread.
struct RegularCache {
  bool compiled = false;
  std::string pattern;
  bool noCase = false;
  int codePage = 0;
  std::unique_ptr<re2::RE2> re;  // null when the pattern did not compile
};
thread_local RegularCache t_regular;

std::unique_ptr<re2::RE2> compileRegular(const std::string& utf8Pattern, bool noCase) {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_posix_syntax(true);   // extended POSIX syntax: no Perl extensions ...
  options.set_perl_classes(true);   // ... but \d \s \w
  options.set_word_boundary(true);  // ... and \b \B
  options.set_one_line(true);       // "^" and "$" are the ends of the text, not of its lines,
  options.set_dot_nl(true);         // and "." matches a line feed too, as POSIX has it
  options.set_never_capture(true);  // only whether it matches is asked
  options.set_case_sensitive(!noCase);
  options.set_max_mem(kRegularMaxMemory);
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(utf8Pattern, options);
  if (!re->ok()) return nullptr;
  return re;
}

}  // namespace

bool regularMatch(std::string_view text, std::string_view pattern, bool noCase) {
  const platform::CodePage& page = platform::ansiCodePage();
  RegularCache& cache = t_regular;
  if (!cache.compiled || cache.noCase != noCase || cache.codePage != page.number() || cache.pattern != pattern) {
    cache.compiled = true;
    cache.pattern.assign(pattern);
    cache.noCase = noCase;
    cache.codePage = page.number();
    cache.re = compileRegular(page.toUtf8(pattern), noCase);
  }
  if (!cache.re) return false;
  const std::string subject = page.toUtf8(text);
  if (static_cast<int64_t>(subject.size()) * cache.re->ProgramSize() > kRegularMaxWork) return false;
  return re2::RE2::PartialMatch(subject, *cache.re);
}

}  // namespace qv
