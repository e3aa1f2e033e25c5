/*
 * Controls a view through a list of sort orders, each holding a key, pairs of range values and
 * named filters. The current sort order is turned into an order text and a filter text, which are
 * set as properties of the view. Until the view is open these texts are only kept; opening it
 * sends them. After that refreshRange notices changed range values and rebuilds the filter, and
 * the read steps fetch records one at a time. Failed view operations are generally posted to the
 * error state, and most are also reported through the primary file's handler. setUp must come
 * first, since the other methods rely on the view, handler and list it stores.
 */
#include "framework/data/view_controller.h"

#include <algorithm>

#include "query/view_engine.h"
#include "query/view_state.h"
#include "store/error_state.h"
#include "store/file_statements.h"

namespace qv::framework {
namespace {

using store::DriverOperation;

// One operation on the view; a failure is posted to the error state like any file
// statement's, so that the messages can name it.
int32_t onView(const ViewDeclaration& view, DriverOperation op, store::OperationArgs& args) {
  int32_t error = performViewOperation(view, op, args);
  if (error != 0) {
    store::postError(error);
    store::postErrorFile(view.primary);
  }
  return error;
}

int32_t onView(const ViewDeclaration& view, DriverOperation op, int32_t integer = 0) {
  store::OperationArgs args;
  args.integer = integer;
  return onView(view, op, args);
}

int32_t setViewText(const ViewDeclaration& view, int32_t property, std::string_view text) {
  store::OperationArgs args;
  args.property = property;
  args.text = std::string(text);
  return onView(view, DriverOperation::SetProperty, args);
}

// Text of nothing but spaces becomes empty, which setNamedFilter takes as a request to remove the
// filter.
std::string withoutTrailingSpaces(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// Ids are cut or padded to one width, so two ids that differ only in trailing spaces, or only
// beyond that width, name the same filter.
std::string paddedId(std::string_view id) {
  std::string padded(id.substr(0, ViewController::kFilterIdWidth));
  padded.resize(ViewController::kFilterIdWidth, ' ');
  return padded;
}

bool isTextType(uint8_t type) { return type == TypeString || type == TypeCString || type == TypePString; }

// Appends as much of `piece` as the working text still holds.
void append(std::string& text, std::string_view piece) {
  if (text.size() >= ViewController::kFilterLimit) return;
  text.append(piece.substr(0, ViewController::kFilterLimit - text.size()));
}

}  // namespace

// tearDown sets ORDER to null, so one that was called explicitly is not repeated here.
ViewController::~ViewController() {
  if (ORDER != nullptr) tearDown();
}

// Keeps pointers to the view and the primary handler, so both must outlive their use here. A list
// passed in stays the caller's, while one created here is deleted by tearDown. The first handler
// that is not usable ends the call with its status.
int ViewController::setUp(const ViewDeclaration& view, RelationHandler& primary, SortOrderList* list) {
  VIEW = &view;
  PRIMARY = &primary;
  if (list != nullptr) {
    ORDER = list;
    DISPOSEORDER = false;
  } else {
    ORDER = new SortOrderList();
    DISPOSEORDER = true;
  }
  // openView hands these four values to the engine, so changes to them take effect only if made
  // before the view is opened.
  PAGESIZE = 20;
  PAGESBEHIND = 2;
  PAGESAHEAD = 0;
  TIMEOUT = 60;
  for (uint8_t i = 0; i < view.levelCount && view.levels != nullptr; ++i) {
    if (view.levels[i].file == nullptr) continue;
    FileHandler* handler = handlerOf(*view.levels[i].file);
    if (handler == nullptr) continue;
    int status = handler->ensureUsable(kUseOrdinary);
    if (status != kStatusOk) return status;
  }
  return kStatusOk;
}

// ORDER->current counts from 1, and 0 means that no order is selected; both that and a number
// beyond the list give null.
SortOrder* ViewController::currentOrder() const {
  if (ORDER == nullptr || ORDER->current == 0 || ORDER->current > ORDER->entries.size()) return nullptr;
  return ORDER->entries[ORDER->current - 1].get();
}

// The number counts from 1 in the primary file's KEYS. An order without a key, or with a key not
// found there, gives 0.
int ViewController::keyNumber(const SortOrder& order) const {
  const FileHandler& file = primaryFile();
  for (size_t i = 0; i < file.KEYS.size(); ++i) {
    if (order.MAINKEY != nullptr && file.KEYS[i].KEY == order.MAINKEY) return static_cast<int>(i) + 1;
  }
  return 0;
}

int ViewController::addKeyOrder(store::KeyDeclaration* key) {
  auto order = std::make_unique<SortOrder>();
  order->MAINKEY = key;
  order->RANGELIST.createList();
  ORDER->entries.push_back(std::move(order));
  // The new order has to be current before setSortText below, which writes into the current order.
  // With no range pairs yet, the free element is the key's first component.
  ORDER->current = ORDER->entries.size();
  SortOrder& added = *ORDER->entries.back();
  int k = keyNumber(added);
  if (key != nullptr) added.FREEELEMENT = primaryFile().componentField(k, 1);
  setSortText(primaryFile().keyOrderText(k, 1));
  return static_cast<int>(ORDER->entries.size());
}

// Pairs must follow the order of the key's components, because rebuildFilter names a component by
// the pair's position. The limits are captured here, but the filter text is not rebuilt; that
// takes a call of rebuildFilter.
void ViewController::setRange(uint8_t kind, const std::vector<std::pair<PairSide, PairSide>>& pairs) {
  SortOrder* order = currentOrder();
  if (order == nullptr) return;
  order->RANGELIST.releaseList();
  order->RANGELIST.createList();
  for (const auto& [left, right] : pairs) order->RANGELIST.addPair(left, right);
  order->LIMITTYPE = kind;
  if (kind == RangeFixed || kind == RangeFollow || kind == RangeBetween) {
    order->RANGELIST.setRightFromLeft();
  } else if (kind == RangeLinked) {
    // Gives refreshRange a starting point: it later compares the right sides with this buffer.
    order->RANGELIST.setBufferFromRight();
  }
}

// Zero and negative numbers select the first order. False means that nothing changed, either
// because the order does not exist or because it is already current. The view itself is not told;
// applySortText and rebuildFilter do that.
bool ViewController::selectSortOrder(int n) {
  size_t wanted = n <= 0 ? 1 : static_cast<size_t>(n);
  if (ORDER == nullptr || wanted > ORDER->entries.size() || wanted == ORDER->current) return false;
  ORDER->current = wanted;
  return true;
}

void ViewController::setSortText(std::string_view text) {
  SortOrder* order = currentOrder();
  if (order == nullptr) return;
  order->ORDER = withoutTrailingSpaces(text);
}

// An existing id gets the new text, a new id is inserted, and blank text removes the filter. The
// view sees the change after the next rebuildFilter.
void ViewController::setNamedFilter(std::string_view text, std::string_view id) {
  SortOrder* order = currentOrder();
  if (order == nullptr) return;
  if (!order->FILTER) order->FILTER = std::make_unique<std::vector<NamedFilter>>();
  std::vector<NamedFilter>& filters = *order->FILTER;
  std::string key = paddedId(id);
  auto at = std::find_if(filters.begin(), filters.end(), [&](const NamedFilter& f) { return f.ID == key; });
  std::string stored = withoutTrailingSpaces(text);
  if (stored.empty()) {
    if (at != filters.end()) filters.erase(at);
    return;
  }
  // Stops at the first smaller id, so an id starting with "3" lands behind "5 Standard".
  // rebuildFilter joins the filters in this order.
  if (at == filters.end()) {
    // Descending order of ID.
    at = std::find_if(filters.begin(), filters.end(), [&](const NamedFilter& f) { return f.ID < key; });
    // Takes the iterator returned by insert, since inserting may move the elements and invalidate
    // the old one.
    at = filters.insert(at, NamedFilter{key, std::string()});
  }
  at->FILTER = std::move(stored);
}

void ViewController::setStandardFilter(std::string_view text) { setNamedFilter(text, "5 Standard"); }

void ViewController::applySortText() {
  SortOrder* order = currentOrder();
  std::string text = order != nullptr ? order->ORDER : std::string();
  if (!OPENED) return;  // opening the view gives it the text
  int32_t error = setViewText(*VIEW, kViewPropertyOrder, text);
  if (error != 0) viewFailed(error);
}

// The value comes from the right side of the pair, but the left side's type decides whether it is
// quoted. Apostrophes inside are doubled: O'Neil becomes 'O''Neil'.
std::string ViewController::literal(const SortOrder& order, size_t pair, int component) const {
  ResolvedSide left = order.RANGELIST.left(pair);
  ResolvedSide right = order.RANGELIST.right(pair);
  std::string value = right->toText();
  if (!isTextType(left->typeCode())) return value;
  std::string quoted = "'";
  for (char c : value) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  quoted += '\'';
  if (quoted.size() > kLiteralLimit) quoted.resize(kLiteralLimit);
  std::string name = primaryFile().componentName(keyNumber(order), component);
  // A component name containing UPPER( compares upper-cased text, so the literal gets the same
  // treatment, as in UPPER(NAME) = UPPER('Kot').
  if (name.find("UPPER(") != std::string::npos) return "UPPER(" + quoted + ")";
  return quoted;
}

// Joins the range conditions and the named filters with AND. A between range of three pairs
// holding 1, 5 and 9 on the components A and B, with the filter C > 0, gives A = 1 AND B >= 5 AND
// B <= 9 AND (C > 0).
void ViewController::rebuildFilter() {
  SortOrder* order = currentOrder();
  std::string text;
  if (order != nullptr) {
    const int k = keyNumber(*order);
    const size_t n = order->RANGELIST.pairCount();
    auto name = [&](int component) {
      std::string full = primaryFile().componentName(k, component);
      if (full.size() > kNameLimit) full.resize(kNameLimit);
      return full;
    };
    // Pairs count from 0 and key components from 1, hence the added 1.
    auto equality = [&](size_t pair) {
      if (!text.empty()) append(text, " AND ");
      append(text, name(static_cast<int>(pair) + 1));
      append(text, " = ");
      append(text, literal(*order, pair, static_cast<int>(pair) + 1));
    };
    switch (order->LIMITTYPE) {
      case RangeFixed:
      case RangeFollow:
      case RangeLinked:
        for (size_t i = 0; i < n; ++i) equality(i);
        break;
      case RangeBetween:
        if (n >= 2) {
          for (size_t i = 0; i + 2 < n; ++i) equality(i);
          // The last two pairs are the lower and upper limit of one component, so n pairs cover n
          // - 1 components.
          const int component = static_cast<int>(n) - 1;
          const std::string bounded = name(component);
          if (!text.empty()) append(text, " AND ");
          append(text, bounded);
          append(text, " >= ");
          append(text, literal(*order, n - 2, component));
          append(text, " AND ");
          append(text, bounded);
          append(text, " <= ");
          append(text, literal(*order, n - 1, component));
        }
        break;
      default:
        break;
    }
    // The parentheses keep an OR inside a filter from loosening the range: A = 1 AND (X OR Y).
    if (order->FILTER) {
      for (const NamedFilter& f : *order->FILTER) {
        append(text, text.empty() ? "(" : " AND (");
        append(text, f.FILTER);
        append(text, ")");
      }
    }
  }
  filterText_ = text;
  if (!OPENED) return;  // opening the view gives it the text
  int32_t error = setViewText(*VIEW, kViewPropertyFilter, text);
  if (error != 0) viewFailed(error);
}

// True means that a range value had changed and the filter has been rebuilt. The view is not
// repositioned here; that is left to the caller.
bool ViewController::refreshRange() {
  SortOrder* order = currentOrder();
  if (order == nullptr) return false;
  IndexedFieldPairs& pairs = order->RANGELIST;
  const size_t n = pairs.pairCount();
  auto differs = [&](size_t i) { return pairs.left(i)->compare(*pairs.right(i)) != 0; };
  auto follow = [&](size_t i) { pairs.right(i)->assign(*pairs.left(i)); };
  switch (order->LIMITTYPE) {
    case RangeBetween:
      // A changed lower limit takes the upper one along, so that both are captured together. If
      // only the upper limit changed, the case below handles it as the last pair.
      if (n >= 2 && differs(n - 2)) {
        follow(n - 2);
        follow(n - 1);
        rebuildFilter();
        return true;
      }
      [[fallthrough]];
    // Only the last pair is compared.
    case RangeFollow:
      if (n >= 1 && differs(n - 1)) {
        follow(n - 1);
        rebuildFilter();
        return true;
      }
      return false;
    case RangeLinked:
      if (pairs.rightEqualsBuffer()) return false;
      // Remembers the new values before rebuilding, otherwise the next call would report the same
      // change again.
      pairs.setBufferFromRight();
      rebuildFilter();
      return true;
    default:
      return false;
  }
}

int ViewController::freeComponentPosition() {
  SortOrder* order = currentOrder();
  if (order == nullptr || order->MAINKEY == nullptr) return 0;
  // The first component after those the range uses. Two fixed pairs give 3; a between range of
  // three pairs uses two components and also gives 3. If the key has no such component the result
  // is 0.
  int p = static_cast<int>(order->RANGELIST.pairCount()) + (order->LIMITTYPE != RangeBetween ? 1 : 0);
  return primaryFile().componentCount(keyNumber(*order)) >= p ? p : 0;
}

std::string ViewController::freeComponentName() {
  int p = freeComponentPosition();
  SortOrder* order = currentOrder();
  if (p == 0 || order == nullptr) return std::string();
  return primaryFile().componentName(keyNumber(*order), p);
}

// The error code is not needed here, because onView has already posted it to the error state.
void ViewController::viewFailed(int32_t) { primaryFile().failWith(MsgViewFailed); }

void ViewController::openView() {
  if (OPENED) return;
  int32_t error = onView(*VIEW, DriverOperation::Open, store::kUsualAccess);
  if (error != 0) viewFailed(error);  // the view goes on as the engine left it
  store::OperationArgs buffering;
  buffering.buffer[0] = PAGESIZE;
  buffering.buffer[1] = PAGESBEHIND;
  buffering.buffer[2] = PAGESAHEAD;
  buffering.buffer[3] = TIMEOUT;
  // Advice only: a view may keep no pages.
  store::leaveInErrorState(performViewOperation(*VIEW, DriverOperation::Buffer, buffering));
  // Must be set before the next two calls, which send nothing to the view while OPENED is false.
  OPENED = true;
  applySortText();
  rebuildFilter();
}

void ViewController::positionView(int leadingComponents) {
  openView();
  int32_t error = onView(*VIEW, DriverOperation::SetView, leadingComponents);
  if (error != 0) viewFailed(error);
}

void ViewController::restart() { positionView(0); }

// OPENED is cleared even when closing fails, so the next openView opens the view again.
void ViewController::closeView() {
  if (OPENED) onView(*VIEW, DriverOperation::Close);
  OPENED = false;
}

// readStep interprets the result: 0 accepts the record, 1 ends the reading and other values pass
// over the record.
int ViewController::checkViewRecord() { return 0; }

// kStatusFailed means that no record is available in this direction or that checkViewRecord ended
// the reading; kStatusNotUsable means that the read itself failed.
int ViewController::readStep(bool next) {
  for (;;) {
    int32_t error = onView(*VIEW, next ? DriverOperation::Next : DriverOperation::Previous);
    if (error == store::ErrRecordNotAvailable) return kStatusFailed;
    if (error != 0) {
      primaryFile().failWith(MsgViewReadFailed);
      return kStatusNotUsable;
    }
    switch (checkViewRecord()) {
      case 0:
        return kStatusOk;
      case 1:
        return kStatusFailed;
      default:
        // Leaves only the switch, so the loop goes on to the following record in the same
        // direction.
        break;  // passed over
    }
  }
}

int ViewController::nextRecord() { return readStep(true); }
int ViewController::previousRecord() { return readStep(false); }

// Prepares a new record that fits the current range by copying the range's fixed values into the
// key fields. Unless the buffer is to be kept, the records of all the view's files are cleared
// first, since clearing later would wipe the copied values.
void ViewController::primeFromRange(bool keepBuffer) {
  if (!keepBuffer) {
    for (uint8_t i = 0; i < VIEW->levelCount && VIEW->levels != nullptr; ++i) {
      if (VIEW->levels[i].file != nullptr) store::leaveInErrorState(store::clearRecord(*VIEW->levels[i].file));
    }
  }
  SortOrder* order = currentOrder();
  if (order != nullptr) {
    const size_t n = order->RANGELIST.pairCount();
    size_t fixed = 0;
    switch (order->LIMITTYPE) {
      case RangeFixed:
      case RangeFollow:
      case RangeLinked:
        fixed = n;
        break;
      case RangeBetween:
        // Only the equalities in front of the limits fix a value: with three pairs component 1 is
        // filled and the bounded component 2 is left alone.
        fixed = n >= 2 ? n - 2 : 0;
        break;
      default:
        break;
    }
    const int k = keyNumber(*order);
    for (size_t i = 0; i < fixed; ++i) {
      std::unique_ptr<ValueRef> component = primaryFile().componentField(k, static_cast<int>(i) + 1);
      if (component) component->assign(*order->RANGELIST.right(i));
    }
  }
  // Runs last, when the range's values are already in the record.
  static_cast<void>(primaryFile().primeNewRecord(true));  // a numbering failure has been reported
}

// Empties the sort orders even in a list that belongs to the caller, but deletes only a list
// created by setUp. Setting ORDER to null makes a second call return at once.
void ViewController::tearDown() {
  if (ORDER == nullptr) return;
  for (std::unique_ptr<SortOrder>& order : ORDER->entries) {
    order->RANGELIST.releaseList();
    order->FILTER.reset();
    order->ORDER.clear();
    order->FREEELEMENT.reset();
  }
  if (DISPOSEORDER) delete ORDER;
  ORDER = nullptr;
}

}  // namespace qv::framework
