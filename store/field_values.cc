/*
 * Translates file declarations into the layouts that the value factory works with, and builds
 * values over a thread's record buffer. fieldValue first finds the calling thread's instance, then
 * converts one field, or the whole list when the field is a group.
 */
#include "store/field_values.h"

#include "runtime/values/value_factory.h"
#include "store/thread_files.h"

namespace qv::store {

FieldLayout fieldLayoutOf(const FieldDeclaration& field) {
  FieldLayout layout;
  layout.type = field.typeCode;
  layout.size = field.size;
  layout.places = field.places;
  if (field.label != nullptr) {
    layout.label = field.label;
    // A label or name counts as present when its pointer is set, even if the text is empty; a
    // picture must also have a first character.
    layout.flags |= FieldHasLabel;
  }
  if (field.name != nullptr) {
    layout.externalName = field.name;
    layout.flags |= FieldHasExternalName;
  }
  if (field.picture != nullptr && field.picture[0] != 0) {
    layout.picture = field.picture;
    layout.flags |= FieldHasPicture;
  }
  layout.offset = field.offset;
  // Offset 0 is stored like any other but leaves the flag clear.
  if (field.offset != 0) layout.flags |= FieldHasOffset;
  for (int d = 0; d < field.dimensionCount && d < kMaxDimensions; ++d) layout.dimensions.push_back(field.extents[d]);
  if (!layout.dimensions.empty()) layout.flags |= FieldHasDimensions;
  layout.level = field.level;
  layout.groupEntries = field.groupFieldCount;
  return layout;
}

std::vector<FieldLayout> fieldLayoutsOf(const FileDeclaration& file) {
  std::vector<FieldLayout> layouts;
  if (file.fields == nullptr) return layouts;
  layouts.reserve(file.fieldCount);
  // Declaration order is kept, so a field's number is also its index here, which fieldValue relies
  // on for groups.
  for (int i = 0; i < file.fieldCount; ++i) layouts.push_back(fieldLayoutOf(file.fields[i]));
  return layouts;
}

std::unique_ptr<ValueRef> fieldValue(FileDeclaration& file, int number) {
  FileDeclaration& instance = threadInstance(file);
  // These checks use the thread's instance, not the declaration passed in, because its fields and
  // buffer are the ones used below.
  if (instance.fields == nullptr || instance.recordBuffer == nullptr || number < 0 || number >= instance.fieldCount) {
    return nullptr;
  }
  const FieldDeclaration& field = instance.fields[number];
  if (field.typeCode == 22 /* GROUP */) {
    // A group gets the complete list together with its own index, as its one entry does not
    // describe its members.
    std::vector<FieldLayout> layouts = fieldLayoutsOf(instance);
    return makeGroupRef(instance.recordBuffer, layouts, static_cast<size_t>(number));
  }
  return makeFieldRef(instance.recordBuffer, fieldLayoutOf(field));
}

}  // namespace qv::store
