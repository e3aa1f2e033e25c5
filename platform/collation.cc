/*
 * Orders text with an ICU collator: code page bytes are widened to UTF-16 first, while UTF-8 goes
 * to ICU as it is. byteWeights turns the same order into a byte table. A process-wide setting,
 * guarded by one mutex, holds the locale name, the current collation and those made before it.
 * windowsCollation() opens one at first use unless setCollationLocale() has already put one in
 * place.
 */
#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <vector>

#include "platform/codepage.h"

namespace qv::platform {

struct Collation::Impl {
  UCollator* collator = nullptr;
  ~Impl() {
    if (collator) ucol_close(collator);
  }
};

namespace {

std::u16string toUtf16(std::string_view text, const CodePage& page) {
  std::u16string out;
  out.reserve(text.size());
  // One UTF-16 unit per byte is enough, since the code page tables hold single char16_t values.
  for (char c : text) out.push_back(static_cast<char16_t>(page.toUnicode(static_cast<uint8_t>(c))));
  return out;
}

int sign(UCollationResult r) { return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0; }

}  // namespace

Collation::Collation(std::string locale, std::unique_ptr<Impl> impl)
    : locale_(std::move(locale)), impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
Collation::~Collation() = default;

std::unique_ptr<Collation> Collation::create(const std::string& locale, OsError* error) {
  UErrorCode status = U_ZERO_ERROR;
  auto impl = std::make_unique<Impl>();
  impl->collator = ucol_open(locale.c_str(), &status);
  // ICU reports a fallback to a more general locale as a warning, which U_FAILURE does not count,
  // so such a name still gives a collation.
  if (U_FAILURE(status) || !impl->collator) {
    if (error) *error = os_error::kInvalidParameter;
    return nullptr;
  }
  if (error) *error = os_error::kOk;
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<Collation>(new Collation(locale, std::move(impl)));
}

int Collation::compare(std::string_view a, std::string_view b, int codePage) const {
  const CodePage* page = CodePage::get(codePage);
  // An unsupported number is read as the current ANSI page.
  if (!page) page = &ansiCodePage();
  std::u16string ua = toUtf16(a, *page), ub = toUtf16(b, *page);
  return sign(ucol_strcoll(impl_->collator, reinterpret_cast<const UChar*>(ua.data()),
                           static_cast<int32_t>(ua.size()),
                           reinterpret_cast<const UChar*>(ub.data()),
                           static_cast<int32_t>(ub.size())));
}

int Collation::compareUtf8(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(impl_->collator, a.data(), static_cast<int32_t>(a.size()),
                                        b.data(), static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a < b ? -1 : a > b ? 1 : 0;  // malformed UTF-8: bytes decide
  return sign(r);
}

std::array<uint8_t, 256> Collation::byteWeights(int codePage, uint8_t first, uint8_t last) const {
  std::array<uint8_t, 256> weights{};
  // Starting from the identity leaves codes outside first..last with their own value.
  std::iota(weights.begin(), weights.end(), 0);
  if (first > last) return weights;
  const CodePage* page = CodePage::get(codePage);
  if (!page) page = &ansiCodePage();
  std::vector<uint8_t> codes;
  // c is an int so that the loop ends when last is 255; a uint8_t would wrap to 0.
  for (int c = first; c <= last; ++c) codes.push_back(static_cast<uint8_t>(c));
  // Characters the collator finds equal (controls, which it ignores) keep code order.
  std::stable_sort(codes.begin(), codes.end(), [&](uint8_t x, uint8_t y) {
    UChar cx = static_cast<UChar>(page->toUnicode(x)), cy = static_cast<UChar>(page->toUnicode(y));
    return ucol_strcoll(impl_->collator, &cx, 1, &cy, 1) == UCOL_LESS;
  });
  // The code in place i gets first + i. If 2..4 sort as 3, 4, 2, then 3 weighs 2, 4 weighs 3 and 2
  // weighs 4.
  for (size_t i = 0; i < codes.size(); ++i) weights[codes[i]] = static_cast<uint8_t>(first + i);
  return weights;
}

namespace {

struct CollationSetting {
  std::mutex mutex;
  std::string locale;
  const Collation* current = nullptr;
  std::vector<std::unique_ptr<Collation>> all;  // kept: callers may hold references
};

CollationSetting& setting() {
  static CollationSetting* s = [] {
    auto* created = new CollationSetting();  // never destroyed
    const char* env = std::getenv("QV_COLLATION_LOCALE");
    // An empty variable counts as unset.
    created->locale = env && *env ? env : "pl";
    return created;
  }();
  return *s;
}

}  // namespace

const std::string& collationLocale() {
  CollationSetting& s = setting();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.locale;
}

bool setCollationLocale(const std::string& locale) {
  // Opened before anything is changed, so a failure leaves the old locale and collation in force.
  auto collation = Collation::create(locale);
  if (!collation) return false;
  CollationSetting& s = setting();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.locale = locale;
  // The raw pointer has to be taken before the move below, which leaves collation null.
  s.current = collation.get();
  s.all.push_back(std::move(collation));
  return true;
}

const Collation& windowsCollation() {
  CollationSetting& s = setting();
  std::lock_guard<std::mutex> guard(s.mutex);
  if (!s.current) {
    auto collation = Collation::create(s.locale);
    // s.locale is not changed by the fallback, so collationLocale() still reports the configured
    // name.
    if (!collation) collation = Collation::create("");  // the root collation
    s.current = collation.get();
    s.all.push_back(std::move(collation));
  }
  return *s.current;
}

}  // namespace qv::platform
