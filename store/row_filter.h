#pragma once
// The filter of a dynamic index (BUILDdynfilter): a filter text decided for each row of the
// table, loaded into the declaration's record buffer.
//
// The file layer has no expression language of its own. The layer that has one registers a
// maker at start (setRowFilterMaker); a driver asks it for the filter of each build. Without a
// maker, a filter text cannot be understood and the build is refused with 800.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::store {

// A filter's three-valued decision on a row; rows decided kFalse are left out.
enum class FilterDecision { kFalse, kTrue, kUnknown };

class KeyRowFilter {
 public:
  virtual ~KeyRowFilter() = default;
  // The row is a record buffer of the table's record length.
  virtual FilterDecision decide(const uint8_t* row) = 0;
};

class RowFilterMaker {
 public:
  virtual ~RowFilterMaker() = default;
  // Makes the filter of `text` on the calling thread, which is where the program bound its
  // names. recordBuffer/recordLength: the declaration's record buffer, into which each row is
  // loaded before it is decided. Returns 0, or the error the text earns (800 syntax, 801 a name
  // nothing is bound to).
  [[nodiscard]] virtual int make(std::string_view text, uint8_t* recordBuffer, size_t recordLength,
                                 std::unique_ptr<KeyRowFilter>* out) = 0;
};

// Installs the process's maker (null removes it); it must outlive every build that uses it.
void setRowFilterMaker(RowFilterMaker* maker);

// The filter of `text` made by the installed maker; 800 when none is installed.
[[nodiscard]] int makeRowFilter(std::string_view text, uint8_t* recordBuffer, size_t recordLength,
                                std::unique_ptr<KeyRowFilter>* out);

}  // namespace qv::store
