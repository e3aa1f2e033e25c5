/*
 * Looks up numbered texts, trying the overrides before a registry guarded by one mutex. Registered
 * texts are copied out under the lock, so a caller keeps its text when the number is registered
 * again.
 */
#include "runtime/values/runtime_texts.h"

#include <map>
#include <mutex>

#include "runtime/values/locale_tables.h"
#include "runtime/values/typing_error.h"

namespace qv {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<uint32_t, std::string> texts{
      {kStringStackError, kStringStackErrorText},
  };
};

Registry& registry() {
  // Allocated once and not destroyed, so the registry can still be used while static objects are
  // torn down at exit.
  static Registry* instance = new Registry;
  return *instance;
}

}  // namespace

void registerRuntimeText(uint32_t number, std::string_view text) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.texts[number] = std::string(text);
}

bool findRuntimeText(uint32_t number, std::string* out) {
  if (const std::string* text = messageOverride(number)) {
    *out = *text;
    return true;
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.texts.find(number);
  if (it == r.texts.end()) {
    out->clear();
    return false;
  }
  *out = it->second;
  return true;
}

std::string runtimeText(uint32_t number) {
  std::string text;
  findRuntimeText(number, &text);
  return text;
}

}  // namespace qv
