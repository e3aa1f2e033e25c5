/*
 * Adapts bound variables and the value layer to plain integers, reals, text views and ResultType
 * for expression evaluation. Storage type codes are sorted into result types, array elements are
 * reached by checked index, and a group's fields are passed to the bind scope through a small
 * binder. Variable text is viewed in place where the storage allows it, and otherwise converted
 * into the caller's scratch string. Picture formatting first packs its input into a temporary
 * value, the same kind that is offered for comparisons with a key.
 */
#include "query/expression_error.h"
#include "query/expression_values.h"

#include <cstring>

#include "query/bind_scope.h"
#include "runtime/values/display_format.h"
#include "runtime/values/field_binder.h"
#include "runtime/values/standard_date_time.h"
#include "runtime/values/text_compare.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "runtime/values/value_ref.h"

namespace qv {

namespace {

class ScopeBinder : public FieldBinder {
 public:
  void bind(std::string_view name, ValueRef& value) override {
    // bind returns nothing, so a failed binding can only show in the expression error.
    leaveInExpressionError(bindVariable(name, value));
  }
};

// The bands depend on the numeric order of the type codes: TypeULong itself already gives Real,
// and so does Type17.
ResultType resultTypeOfCode(std::uint8_t code) {
  if (code < TypeULong) return ResultType::Long;
  if (code > Type17) return ResultType::Text;
  return ResultType::Real;
}

}  // namespace

std::unique_ptr<ValueRef> cloneVariable(const ValueRef& value) { return value.cloneRef(false); }

std::uint8_t variableTypeCode(const ValueRef& value) { return value.typeCode(); }

ResultType variableResultType(const ValueRef& value) { return resultTypeOfCode(value.typeCode()); }

bool isArrayVariable(const ValueRef& value) { return value.typeCode() == TypeArray; }

const ValueRef* variableElement(const ValueRef& value, std::int32_t index) {
  // Checked here so that a typed index never reaches the value layer's typing error.
  if (index < 1 || static_cast<std::uint32_t>(index) > value.elementCount()) return nullptr;
  // element is not const, hence the cast; the result is handed back as const. The test above has
  // ruled out negative indexes before the conversion to unsigned.
  return const_cast<ValueRef&>(value).element(static_cast<std::uint32_t>(index));
}

// Goes down one array level per index, with element 1 standing for all its siblings, since only
// the number of indexes is known. For an ARRAY of three LONGs, one index gives Long; a second
// finds no array to enter and gives Text. An empty array also gives Text.
ResultType subscriptResultType(const ValueRef& value, std::size_t indexCount) {
  const ValueRef* current = &value;
  for (std::size_t i = 0; i < indexCount; ++i) {
    if (!isArrayVariable(*current) || current->elementCount() == 0) return ResultType::Text;
    current = variableElement(*current, 1);
    if (!current) return ResultType::Text;
  }
  return variableResultType(*current);
}

void bindGroupFields(const ValueRef& group) {
  ScopeBinder binder;
  const_cast<ValueRef&>(group).bindFields(binder);
}

std::int32_t variableLong(const ValueRef& value) { return value.asLong(); }
double variableReal(const ValueRef& value) { return value.asReal(); }
bool variableTruth(const ValueRef& value) { return !value.isZero(); }

// The view lasts only as long as the variable's storage or scratch stays unchanged, so a scratch
// shared by two calls can spoil the first result.
std::string_view variableText(const ValueRef& value, std::string& scratch) {
  const char* data = reinterpret_cast<const char*>(value.address());
  const std::uint32_t size = value.size();
  switch (value.typeCode()) {
    case TypeString:
    case TypeGroup:
    case TypeRawArea:
      if (data) return std::string_view(data, size);
      break;
    case TypeCString:
      // The search for the terminator stops at the declared size, so a full buffer without one is
      // still read within bounds.
      if (data) return std::string_view(data, strnlen(data, size));
      break;
    case TypePString:
      if (data && size > 0) {
        const std::uint32_t length = static_cast<unsigned char>(data[0]);
        // The length byte takes one of the size bytes, so at most size - 1 characters follow: with
        // size 10, a stored length of 200 is cut to 9. The size > 0 test keeps that subtraction
        // from wrapping.
        return std::string_view(data + 1, length < size ? length : size - 1);
      }
      break;
    default:
      break;
  }
  scratch = value.toText();
  return scratch;
}

int compareTexts(std::string_view a, std::string_view b) { return compareText(a, b); }
int compareTextsNoCase(std::string_view a, std::string_view b) { return compareTextNoCase(a, b); }

std::int32_t standardToday() { return TODAY(); }
std::int32_t standardClock() { return CLOCK(); }
std::int32_t standardDate(std::int32_t month, std::int32_t day, std::int32_t year) {
  return DATE(month, day, year);
}
std::int32_t dayOfDate(std::int32_t date) { return DAY(date); }
std::int32_t monthOfDate(std::int32_t date) { return MONTH(date); }
std::int32_t yearOfDate(std::int32_t date) { return YEAR(date); }
std::string ageText(std::int32_t birth, std::int32_t base) { return AGE(birth, base); }

std::string formatWithPicture(std::string_view picture, ResultType type, std::int32_t longValue,
                              double realValue, std::string_view text) {
  std::unique_ptr<ValueRef> value = makeTemporaryValue(type, longValue, realValue, text);
  std::shared_ptr<const DisplayFormat> format = compileDisplayFormat(picture);
  if (!value) return std::string(text);
  // Without a usable picture the value's own text form is returned, so a number still comes out as
  // text.
  if (!format || format->width() == 0) return value->toText();
  return format->format(*value);
}

std::string deformatWithPicture(std::string_view text, std::string_view picture) {
  std::shared_ptr<const DisplayFormat> format = compileDisplayFormat(picture);
  if (!format || format->width() == 0) return std::string(text);
  return format->deformat(text);
}

// Only the argument that fits type is read; Picture and Text both use text. The result can be
// null, so callers must test it.
std::unique_ptr<ValueRef> makeTemporaryValue(ResultType type, std::int32_t longValue,
                                             double realValue, std::string_view text) {
  std::unique_ptr<ValueRef> value;
  switch (type) {
    case ResultType::Truth:
    case ResultType::Long:
      value = makeValueRef(nullptr, TypeLong, 0, 0, true);
      if (value) value->setLong(longValue);
      return value;
    case ResultType::Real:
      value = makeValueRef(nullptr, TypeReal, 0, 0, true);
      if (value) value->setReal(realValue);
      return value;
    default:
      return makeTextValue(text);
  }
}

int compareBoundValues(const ValueRef& a, const ValueRef& b, bool noCase) {
  return noCase ? a.compareNoCase(b) : a.compare(b);
}

void assignValue(ValueRef& a, const ValueRef& b) { a.assign(b); }

}  // namespace qv
