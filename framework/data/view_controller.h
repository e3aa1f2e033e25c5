#pragma once
// The view controller: drives one view whose primary file belongs to a relation handler.
// It keeps a list of sort orders, each tied to a key of the primary file, with an optional
// range limit over the leading key components and any number of named filters; from these
// it builds the view's sort and filter texts, opens, positions and reads the view, and
// primes a new record so that it falls inside the current range. Record lists and report
// processors derive from it.
//
// One controller per procedure instance, used only by that procedure's thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/data/relation_entry.h"
#include "framework/data/relation_handler.h"
#include "query/view_declaration.h"

namespace qv::framework {

// Range limit kinds of a sort order (LIMITTYPE). In the range pairs, pair i belongs to
// key component i; "source" is where the limit comes from, "value" what the filter uses.
enum RangeKind : uint8_t {
  RangeNone = 0,
  RangeFixed = 1,    // source = left, value = right, fixed when the range was set
  RangeFollow = 2,   // as fixed, and the last pair's value follows its source
  RangeBetween = 3,  // the last two pairs are the low and the high bound of one component
  RangeLinked = 4,   // value = right (a field of another file), buffer = value at the last refresh
};

// Catalogue ids the view controller raises.
enum ViewMessage : uint16_t {
  MsgViewReadFailed = 1,
  MsgViewFailed = 40,
};

struct NamedFilter {
  std::string ID;  // 30 characters, blank-padded
  std::string FILTER;
};

struct SortOrder {
  std::unique_ptr<std::vector<NamedFilter>> FILTER;  // kept in descending order of ID
  std::unique_ptr<ValueRef> FREEELEMENT;
  uint8_t LIMITTYPE = RangeNone;
  store::KeyDeclaration* MAINKEY = nullptr;
  std::string ORDER;  // empty: none
  IndexedFieldPairs RANGELIST;
};

// The sort orders of a controller; sort order n is entry n (from 1).
struct SortOrderList {
  std::vector<std::unique_ptr<SortOrder>> entries;
  size_t current = 0;  // 0: none yet
};

class ViewController {
 public:
  static constexpr size_t kFilterLimit = 4999;
  static constexpr size_t kNameLimit = 499;
  static constexpr size_t kLiteralLimit = 1999;
  static constexpr size_t kFilterIdWidth = 30;

  ViewController() = default;
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Returns the first failing status of the view's files being made usable, else 0.
  [[nodiscard]] int setUp(const ViewDeclaration& view, RelationHandler& primary, SortOrderList* list = nullptr);
  // Adds a sort order on `key` (or none) and makes it current; returns its number.
  int addKeyOrder(store::KeyDeclaration* key);
  // Sets the current sort order's range limit: one (left, right) pair per limited key
  // component in component order (RangeBetween: the low and the high bound of the last
  // limited component as the last two pairs). Fixed, following and between ranges take
  // their values from the left sides now; a linked range remembers its right values. The
  // values must outlive the range. Call rebuildFilter afterwards.
  void setRange(uint8_t kind, const std::vector<std::pair<PairSide, PairSide>>& pairs);
  SortOrder* currentOrder() const;

  // Virtual operations, in slot order.
  virtual void rebuildFilter();
  virtual void applySortText();
  virtual bool refreshRange();
  virtual void closeView();
  virtual std::string freeComponentName();
  virtual int freeComponentPosition();
  virtual void tearDown();
  [[nodiscard]] virtual int nextRecord();
  virtual void openView();
  [[nodiscard]] virtual int previousRecord();
  virtual void primeFromRange(bool keepBuffer);
  virtual void positionView(int leadingComponents);
  virtual void restart();
  virtual void setStandardFilter(std::string_view text);
  virtual void setNamedFilter(std::string_view text, std::string_view id);
  virtual void setSortText(std::string_view text);
  virtual bool selectSortOrder(int n);
  // 0 the record belongs to the view, 1 it is out of range (reading ends), 2 skip it.
  [[nodiscard]] virtual int checkViewRecord();

  // The filter text rebuildFilter made last.
  const std::string& filterText() const { return filterText_; }

  // Fields, in stored order.
  bool DISPOSEORDER = false;
  bool OPENED = false;
  SortOrderList* ORDER = nullptr;
  uint16_t PAGESAHEAD = 0;
  uint16_t PAGESBEHIND = 2;
  uint16_t PAGESIZE = 20;
  RelationHandler* PRIMARY = nullptr;
  uint16_t TIMEOUT = 60;
  const ViewDeclaration* VIEW = nullptr;

 private:
  [[nodiscard]] int readStep(bool next);
  int keyNumber(const SortOrder& order) const;
  // The filter's text for pair i of the range, with `component` its key component.
  std::string literal(const SortOrder& order, size_t pair, int component) const;
  FileHandler& primaryFile() const { return *PRIMARY->ME; }
  // Shows 40 for a failed view operation.
  void viewFailed(int32_t error);

  std::string filterText_;
};

}  // namespace qv::framework
