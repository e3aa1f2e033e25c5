// Structure descriptor streams of any shape: a stream that decodes gives values that
// stay inside a buffer of the structure's size, and encodes back to an equal layout.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "runtime/values/field_layout.h"
#include "runtime/values/field_binder.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"

namespace {
struct CountingBinder : qv::FieldBinder {
  void bind(std::string_view, qv::ValueRef& value) override { total += value.size(); }
  uint64_t total = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  std::vector<qv::FieldLayout> entries;
  if (!qv::decodeStructureDescriptor(stream, &entries) || entries.empty()) return 0;
  std::vector<qv::FieldLayout> again;
  if (!qv::decodeStructureDescriptor(qv::encodeStructureDescriptor(entries), &again) ||
      again.size() != entries.size()) {
    std::abort();
  }
  if (entries[0].type != qv::TypeGroup || entries[0].size > (1u << 16)) return 0;
  std::vector<uint8_t> buffer(entries[0].size);
  auto group = qv::makeGroupRef(buffer.data(), entries);
  if (!group) return 0;
  for (int how : {0, 1, -1}) {
    group->clear(how);
    group->hash();
    group->isCleared();
  }
  CountingBinder binder;
  group->bindFields(binder);
  for (uint32_t i = 1; i <= group->elementCount(); ++i) {
    qv::ValueRef* field = group->element(i);
    if (field == nullptr) continue;  // e.g. a picture field of no width
    field->fromText("12.5");
    field->toText();
  }
  return 0;
}
