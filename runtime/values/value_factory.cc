/*
 * Turns a type code or a field layout into the ValueRef class that handles it. A field passes
 * through makeFieldRef, which picks a picture, a group or a plain value and then wraps the result
 * in one array for each dimension. Values point at the caller's bytes unless ownCopy is set, so
 * those bytes must outlive them. A null result stands for failure, with its number in the thread's
 * typing-error state, and the array wrapping passes it on unchanged.
 */
#include "runtime/values/value_factory.h"

#include "runtime/values/display_format.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_families.h"

namespace qv {

namespace {

bool isTextType(uint8_t type) {
  return type == TypeString || type == TypeCString || type == TypePString || type == TypeMemo;
}

std::unique_ptr<ValueRef> wrapDimensions(std::unique_ptr<ValueRef> ref, const FieldLayout& field) {
  // Runs from the last dimension to the first, so that the last ends up innermost: dimensions 3
  // and 4 give an ARRAY of 3 elements, each an ARRAY of 4.
  for (size_t d = field.dimensions.size(); d-- > 0 && ref;) {
    ref = makeArrayRef(std::move(ref), field.dimensions[d]);
  }
  return ref;
}

}  // namespace

std::unique_ptr<ValueRef> makeValueRef(uint8_t* address, uint8_t type, uint32_t size,
                                       uint8_t places, bool ownCopy) {
  if (!isKnownTypeCode(type)) {
    // Type codes mostly come from stored layouts and definitions: answered by the
    // null result, for the caller to treat as damaged data.
    noteTypingError(kStringStackError);
    return nullptr;
  }
  // Numbers have their width by type; other codes take the fixed size only when no
  // size is given.
  uint32_t fixed = typeSize(type);
  bool intrinsic = (type >= TypeByte && type <= TypeReal) || type == TypeBFloat4 ||
                   type == TypeBFloat8 || type == TypeAny;
  // A size passed for a number is overruled by the type's own width, while a STRING keeps the size
  // it is given.
  if (intrinsic || size == 0) size = fixed;
  std::unique_ptr<ValueRef> ref;
  switch (type) {
    case TypeByte: case TypeShort: case TypeUShort: case TypeDate: case TypeTime: case TypeLong:
      ref = std::make_unique<IntegerValue>(type, address, size, 0, ownCopy);
      break;
    case TypeULong:
      ref = std::make_unique<ULongValue>(type, address, size, 0, ownCopy);
      break;
    case TypeSReal: case TypeReal: case TypeBFloat4: case TypeBFloat8:
      ref = std::make_unique<RealValue>(type, address, size, 0, ownCopy);
      break;
    case TypeDecimal: case TypePDecimal:
      ref = std::make_unique<DecimalValue>(type, address, size, places, ownCopy);
      break;
    case TypeString: case TypeCString: case TypePString: case TypeMemo: case TypeBlob:
    case TypeRawArea:
      ref = std::make_unique<TextValue>(type, address, size, 0, ownCopy);
      break;
    case TypeGroup: {
      // The one entry describes the group itself, so this group serves as text over its bytes and
      // has no fields to take apart.
      FieldLayout layout;
      layout.type = TypeGroup;
      layout.size = size;
      ref = std::make_unique<GroupValue>(
          address, std::make_shared<const std::vector<FieldLayout>>(1, layout), 0);
      // The GroupValue constructor takes no ownCopy, so the private storage comes from a clone
      // that replaces the borrowing group.
      if (ownCopy) {
        auto copy = ref->cloneRef(true);
        ref = std::move(copy);
      }
      break;
    }
    case TypeStackStr: {
      std::string text;
      // The characters are copied into the value whatever ownCopy says; a null address gives empty
      // text.
      if (address != nullptr) text.assign(reinterpret_cast<const char*>(address), size);
      return std::make_unique<OwnTextValue>(TypeStackStr, nullptr, 0, std::move(text));
    }
    case TypePicture:
      ref = std::make_unique<FormattedValue>(address, size, nullptr, std::string(), ownCopy);
      break;
    case TypeAny:
      return makeHolder();
    case TypeTempUfo:
      return makeTemporary();
    case TypeWideStringRef: case TypeStringPointer: case TypeVariant:
      return std::make_unique<OwnTextValue>(type, address, size, std::string());
    default:  // END, DUM1, (17), CLASS, ARRAY without elements, FIELD, QUEUE, STDNUM
      ref = std::make_unique<ValueRef>(type, address, size, places, ownCopy);
      break;
  }
  // Blanks only storage that came without initial bytes; clearing after a copy would wipe what was
  // just copied.
  if (ownCopy && address == nullptr) ref->clear(kClearBlank);
  return ref;
}

std::unique_ptr<ValueRef> makePictureRef(uint8_t* address, std::string_view picture, uint32_t size,
                                         bool ownCopy) {
  std::shared_ptr<const DisplayFormat> format = compileDisplayFormat(picture);
  if (format && format->width() == 0) {
    raiseTypingError(TypingWrongPicture);
    return nullptr;
  }
  // A picture that gives no format is still accepted when the caller supplies a size. The width
  // has to be read here, before format is moved into the value.
  if (size == 0) size = format ? format->width() : 0;
  if (size == 0) {
    raiseTypingError(TypingWrongPicture);
    return nullptr;
  }
  auto ref = std::make_unique<FormattedValue>(address, size, std::move(format), std::string(picture),
                                              ownCopy);
  if (ownCopy && address == nullptr) ref->clear(kClearBlank);
  return ref;
}

std::unique_ptr<ValueRef> makeFieldRef(uint8_t* structureAddress, const FieldLayout& field) {
  uint8_t* address = structureAddress + field.offset;
  std::unique_ptr<ValueRef> ref;
  // A picture counts only on text fields: a LONG field with a picture becomes a plain LONG.
  if (!field.picture.empty() && isTextType(field.type)) {
    ref = makePictureRef(address, field.picture, field.size);
  } else if (field.type == TypeGroup) {
    auto entries = std::make_shared<const std::vector<FieldLayout>>(1, field);
    ref = std::make_unique<GroupValue>(structureAddress, std::move(entries), 0);
  } else {
    ref = makeValueRef(address, field.type, field.size, field.places);
  }
  return wrapDimensions(std::move(ref), field);
}

std::unique_ptr<ValueRef> makeGroupRef(uint8_t* structureAddress,
                                       const std::vector<FieldLayout>& entries, size_t first) {
  if (first >= entries.size()) {
    raiseTypingError(TypingIndexOutOfRange);
    return nullptr;
  }
  // The group gets its own copy of the entries, so the caller's vector may go away afterwards.
  auto shared = std::make_shared<const std::vector<FieldLayout>>(entries);
  std::unique_ptr<ValueRef> group = std::make_unique<GroupValue>(structureAddress, shared, first);
  const FieldLayout& self = entries[first];
  // Entry 0 is returned as a single group even if it has dimensions; only a group further inside
  // becomes an ARRAY.
  if (first != 0 && !self.dimensions.empty()) return wrapDimensions(std::move(group), self);
  return group;
}

std::unique_ptr<ValueRef> makeArrayRef(std::unique_ptr<ValueRef> firstElement, uint32_t count) {
  if (!firstElement) return nullptr;
  return std::make_unique<ArrayValue>(std::move(firstElement), count);
}

std::unique_ptr<ValueRef> makeHolder() { return std::make_unique<HolderValue>(TypeAny); }
std::unique_ptr<ValueRef> makeTemporary() { return std::make_unique<HolderValue>(TypeTempUfo); }

bool bindHolder(ValueRef& holder, ValueRef* value) {
  // The test is on the real class, so both ANY and TEMPUFO holders can be bound, and anything else
  // is refused unchanged.
  auto* h = dynamic_cast<HolderValue*>(&holder);
  if (h == nullptr) return false;
  h->bind(value);
  return true;
}

std::unique_ptr<ValueRef> makeTextValue(std::string_view text) {
  return std::make_unique<OwnTextValue>(TypeStackStr, nullptr, 0, std::string(text));
}

void clearValue(uint8_t* address, uint8_t type, uint32_t size, uint8_t places, int how) {
  // The temporary borrows the bytes, so they stay in place when it goes. An unknown type code
  // leaves them untouched.
  if (auto ref = makeValueRef(address, type, size, places)) ref->clear(how);
}

}  // namespace qv
