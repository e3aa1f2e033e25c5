#include "store/quorvane/record_tree.h"

#include <algorithm>
#include <iterator>

namespace qv::quorvane {
namespace {

// Above the hard limit a page always splits. Between the two limits it splits only with more than
// kSplitSoftRecords records, so a page of a few long records may fill further.
bool needsSplit(const Page& p) {
  return p.estimate > kSplitHard || (p.estimate > kSplitSoft && p.records.size() > kSplitSoftRecords);
}

const StoreStatus kBrokenTree = StoreStatus::corruption(kRecordsShortOfPage);

}  // namespace

// Copies the key part and leaves the body out. The result owns its bytes, so it stays valid while
// the page it came from is changed.
Record separatorOf(RecordView first) {
  Record sep;
  sep.bytes.assign(first.bytes.begin(), first.bytes.begin() + first.keyLength);
  sep.keyLength = first.keyLength;
  return sep;
}

size_t lowerBound(const Page& page, ByteView key) { return page.records.lowerBound(key); }

static size_t upperBound(const Page& page, ByteView key) { return page.records.upperBound(key); }

// Picks the child to follow on an index page. With separators C and M, the key M gives 1 and F
// gives 0. A key before every separator also gives 0, so it goes to the first child. The page must
// not be empty.
size_t lastNotGreater(const Page& page, ByteView key) {
  size_t upper = upperBound(page, key);
  return upper == 0 ? 0 : upper - 1;
}

StoreStatus RecordTree::descend(ByteView key, uint8_t toLevel, std::vector<Step>& path) {
  int32_t number = 0;
  if (!source_.root(&number)) return StoreStatus::corruption(kMovedPageParentMissing);
  return descendFrom(number, key, toLevel, path);
}

StoreStatus RecordTree::descendFrom(int32_t number, ByteView key, uint8_t toLevel, std::vector<Step>& path) {
  path.clear();
  uint64_t generation = 0;
  const bool remembers = source_.pageGeneration(&generation);
  // A page object seen earlier in the same generation is still the cached page of its
  // number: page() would return it. The cache is told of the use all the same.
  auto known = [&](Page* seen, int32_t wanted) -> Page* {
    if (!remembers || seen == nullptr || seen->number != wanted) return nullptr;
    source_.pageUsed(*seen);
    return seen;
  };
  Page* p = remembers && generation == rootGeneration_ ? known(rootPage_, number) : nullptr;
  StoreStatus s;
  if (p == nullptr) {
    s = source_.page(number, &p);
    if (!s.isOk()) return s;
    rootPage_ = p;
    rootGeneration_ = generation;
  }
  if (p->level < toLevel) return StoreStatus::corruption(kMovedPageParentMissing);
  while (p->level > toLevel) {
    if (p->records.empty() || p->children.size() != p->records.size()) return kBrokenTree;
    size_t index = lastNotGreater(*p, key);
    path.push_back({p, index});
    const int32_t childNumber = p->children[index];
    if (p->childPages.size() != p->children.size() || p->childPagesGeneration != generation) {
      p->childPages.assign(p->children.size(), nullptr);
      p->childPagesGeneration = generation;
    }
    Page* child = known(p->childPages[index], childNumber);
    if (child == nullptr) {
      s = source_.page(childNumber, &child);
      if (!s.isOk()) return s;
      p->childPages[index] = child;
    }
    if (child->level + 1 != p->level) return kBrokenTree;
    p = child;
  }
  path.push_back({p, lowerBound(*p, key)});
  return StoreStatus::ok();
}

Page* RecordTree::hintedLeaf(ByteView key, size_t tries) {
  uint64_t generation = 0;
  if (!source_.pageGeneration(&generation)) return nullptr;
  if (generation != hintGeneration_) {
    leafHints_.fill(nullptr);
    hintGeneration_ = generation;
    return nullptr;
  }
  for (size_t h = 0; h < tries && h < kLeafHints && leafHints_[h] != nullptr; ++h) {
    Page* p = leafHints_[h];
    // A leaf that became an index page (a split root) or left the tree answers nothing.
    if (p->level != 0 || p->detached || p->records.empty()) continue;
    if (compareKeys(p->records.front().key(), key) > 0 || compareKeys(p->records.back().key(), key) < 0) continue;
    std::rotate(leafHints_.begin(), leafHints_.begin() + h, leafHints_.begin() + h + 1);
    return p;
  }
  return nullptr;
}

void RecordTree::rememberLeaf(Page* leaf) {
  uint64_t generation = 0;
  if (!source_.pageGeneration(&generation)) return;
  if (generation != hintGeneration_) {
    leafHints_.fill(nullptr);
    hintGeneration_ = generation;
  }
  auto at = std::find(leafHints_.begin(), leafHints_.end(), leaf);
  // A leaf not yet remembered takes the last slot, the one least recently used. The rotation
  // brings that slot to the front, where it is overwritten.
  if (at == leafHints_.end()) at = leafHints_.end() - 1;
  std::rotate(leafHints_.begin(), at, at + 1);
  leafHints_[0] = leaf;
}

// Follows first children down to a leaf. An empty leaf counts as damage because callers read its
// first record straight away; `*out` is meaningful only when the status is ok.
StoreStatus RecordTree::leftmostLeaf(int32_t number, Page** out) {
  Page* p = nullptr;
  StoreStatus s = source_.page(number, &p);
  while (s.isOk() && p->level > 0) {
    if (p->children.empty()) return kBrokenTree;
    s = source_.page(p->children.front(), &p);
  }
  if (s.isOk() && p->records.empty()) return kBrokenTree;
  *out = p;
  return s;
}

// Mirror of leftmostLeaf for findPrevious, following last children to a leaf that must have a last
// record.
StoreStatus RecordTree::rightmostLeaf(int32_t number, Page** out) {
  Page* p = nullptr;
  StoreStatus s = source_.page(number, &p);
  while (s.isOk() && p->level > 0) {
    if (p->children.empty()) return kBrokenTree;
    s = source_.page(p->children.back(), &p);
  }
  if (s.isOk() && p->records.empty()) return kBrokenTree;
  *out = p;
  return s;
}

StoreStatus RecordTree::findExact(ByteView key, Record* out, bool* found) {
  *found = false;
  int32_t root = 0;
  if (!source_.root(&root)) return StoreStatus::ok();
  // Lookups mostly go anywhere (a scan's rows, random GETs): only the leaf of the
  // last point operation is tried, and a lookup's own leaf is not remembered. The
  // changes of a row remember the leaf of its table's statistics, which the next
  // row's lookup of them finds first.
  Page* hinted = hintedLeaf(key, 1);
  size_t i = 0;
  if (hinted != nullptr) {
    i = lowerBound(*hinted, key);
  } else {
    StoreStatus s = descendFrom(root, key, 0, searchPath_);
    if (!s.isOk()) return s;
    hinted = searchPath_.back().page;
    i = searchPath_.back().index;  // the descent's own lowerBound in the leaf
  }
  const Page& leaf = *hinted;
  if (i < leaf.records.size() && keysEqual(leaf.records[i].key(), key)) {
    if (out) *out = leaf.records[i];
    *found = true;
  }
  return StoreStatus::ok();
}

void RecordTree::rememberScanLeaf(Page& leaf) {
  hintLeaf_ = leaf.number;
  hasHint_ = true;
  hintPage_ = source_.pageGeneration(&hintPageGeneration_) ? &leaf : nullptr;
}

const Page* RecordTree::scanLeaf() {
  if (!hasHint_) return nullptr;
  uint64_t generation = 0;
  const Page* leaf = nullptr;
  if (hintPage_ != nullptr && source_.pageGeneration(&generation) && generation == hintPageGeneration_ &&
      hintPage_->number == hintLeaf_) {
    source_.pageUsed(*hintPage_);
    leaf = hintPage_;
  } else {
    Page* cached = source_.cachedPage(hintLeaf_);
    if (cached != nullptr) rememberScanLeaf(*cached);
    leaf = cached;
  }
  if (leaf == nullptr || leaf->level != 0 || leaf->detached || leaf->records.empty()) return nullptr;
  return leaf;
}

StoreStatus RecordTree::findNext(ByteView key, Record* out, bool* found) {
  *found = false;
  // Leaves hold contiguous runs of the record order, so a cached leaf that
  // starts at or before the key and holds a record after it holds the answer.
  if (const Page* leaf = scanLeaf()) {
    // A scan asks for the record after the one it was given last: when that one
    // still stands at the same place, the answer follows it (key parts are unique).
    const size_t last = hintIndex_;
    if (last + 1 < leaf->records.size() && keysEqual(leaf->records[last].key(), key)) {
      hintIndex_ = last + 1;
      *out = leaf->records[last + 1];
      *found = true;
      return StoreStatus::ok();
    }
    if (compareKeys(leaf->records.front().key(), key) <= 0) {
      const size_t i = upperBound(*leaf, key);
      if (i < leaf->records.size()) {
        hintIndex_ = i;
        *out = leaf->records[i];
        *found = true;
        return StoreStatus::ok();
      }
    }
  }
  int32_t root = 0;
  if (!source_.root(&root)) return StoreStatus::ok();
  std::vector<Step>& path = searchPath_;
  StoreStatus s = descendFrom(root, key, 0, path);
  if (!s.isOk()) return s;
  const Page& leaf = *path.back().page;
  rememberScanLeaf(*path.back().page);
  size_t i = upperBound(leaf, key);
  if (i < leaf.records.size()) {
    hintIndex_ = i;
    *out = leaf.records[i];
    *found = true;
    return StoreStatus::ok();
  }
  for (size_t d = path.size() - 1; d-- > 0;) {
    const Page& parent = *path[d].page;
    if (path[d].index + 1 < parent.children.size()) {
      Page* next = nullptr;
      s = leftmostLeaf(parent.children[path[d].index + 1], &next);
      if (!s.isOk()) return s;
      // A damaged tree must not lead a scan back to where it was.
      if (compareKeys(next->records.front().key(), key) <= 0) return kBrokenTree;
      rememberScanLeaf(*next);
      hintIndex_ = 0;
      *out = next->records.front();
      *found = true;
      return StoreStatus::ok();
    }
  }
  return StoreStatus::ok();
}

StoreStatus RecordTree::findPrevious(ByteView key, Record* out, bool* found) {
  *found = false;
  // The same leaf as a forward scan's, the other way: a leaf holding a record at or after
  // the key and one before it holds the answer.
  if (const Page* leaf = scanLeaf()) {
    const size_t last = hintIndex_;
    size_t i = 0;
    if (last > 0 && last < leaf->records.size() && keysEqual(leaf->records[last].key(), key)) {
      i = last;
    } else if (compareKeys(leaf->records.back().key(), key) >= 0) {
      i = lowerBound(*leaf, key);
    }
    if (i > 0) {
      const RecordView result = leaf->records[i - 1];
      hintIndex_ = i - 1;
      if (result.keyLength > 0) {
        *out = result;
        *found = true;
      }
      return StoreStatus::ok();
    }
  }
  int32_t root = 0;
  if (!source_.root(&root)) return StoreStatus::ok();
  std::vector<Step>& path = searchPath_;
  StoreStatus s = descendFrom(root, key, 0, path);
  if (!s.isOk()) return s;
  Page& leaf = *path.back().page;
  size_t i = path.back().index;
  RecordView result;
  bool any = false;
  if (i > 0) {
    result = leaf.records[i - 1];
    any = true;
    rememberScanLeaf(leaf);
    hintIndex_ = i - 1;
  } else {
    for (size_t d = path.size() - 1; d-- > 0;) {
      const Page& parent = *path[d].page;
      if (path[d].index > 0) {
        Page* previous = nullptr;
        s = rightmostLeaf(parent.children[path[d].index - 1], &previous);
        if (!s.isOk()) return s;
        result = previous->records.back();
        any = true;
        if (compareKeys(result.key(), key) >= 0) return kBrokenTree;
        rememberScanLeaf(*previous);
        hintIndex_ = previous->records.size() - 1;
        break;
      }
    }
  }
  if (any && result.keyLength > 0) {
    *out = result;
    *found = true;
  }
  return StoreStatus::ok();
}

// The first leaf starts with one record that has neither key part nor body, so the new root is not
// an empty page.
StoreStatus RecordTree::createRoot() {
  Page* root = source_.newPage(0);
  root->records.push_back(RecordView());
  root->recomputeEstimate();
  source_.setRoot(root->number);
  return StoreStatus::ok();
}

// Finds the leaf for a change. On a remembered leaf `changePath_` is not refilled, so callers must
// not take it for the way to this leaf; insertSeparator descends anew for that reason.
StoreStatus RecordTree::leafFor(ByteView key, Page** out) {
  if ((*out = hintedLeaf(key)) != nullptr) return StoreStatus::ok();
  StoreStatus s = descend(key, 0, changePath_);
  if (!s.isOk()) return s;
  *out = changePath_.back().page;
  rememberLeaf(*out);
  return StoreStatus::ok();
}

StoreStatus RecordTree::insert(RecordView record) {
  if (record.size() > kMaxRecordLength || record.keyLength > record.size()) {
    return StoreStatus::corruption(kRecordTooLong);
  }
  int32_t root = 0;
  if (!source_.root(&root)) {
    StoreStatus s = createRoot();
    if (!s.isOk()) return s;
  }
  Page* leaf = nullptr;
  StoreStatus s = leafFor(record.key(), &leaf);
  if (!s.isOk()) return s;
  const size_t i = lowerBound(*leaf, record.key());
  if (i < leaf->records.size() && keysEqual(leaf->records[i].key(), record.key())) {
    return StoreStatus::corruption(kInsertDuplicateKey);
  }
  leaf->estimate += leaf->recordShare(record);
  leaf->records.insert(i, record);
  source_.markDirty(*leaf);
  return splitIfNeeded(leaf, continuesRun(*leaf, i) ? i : kNoRun);
}

bool RecordTree::continuesRun(const Page& page, size_t index) {
  if (page.level >= kRunLevels) return false;
  Runs& runs = lastInserted_[page.level];
  const ByteView key = page.records[index].key();
  if (index > 0) {
    const ByteView before = page.records[index - 1].key();
    for (Bytes& last : runs.keys) {
      if (keysEqual(before, ByteView(last.data(), last.size()))) {
        last.assign(key.begin(), key.end());  // the run goes on from here
        return true;
      }
    }
  }
  runs.keys[runs.next].assign(key.begin(), key.end());
  runs.next = (runs.next + 1) % kRuns;
  return false;
}

// Exchanges the record stored under the same key. The key stays, so separators stay valid, but the
// body may change its length, and a grown page may have to split.
StoreStatus RecordTree::replace(RecordView record) {
  if (record.size() > kMaxRecordLength || record.keyLength > record.size()) {
    return StoreStatus::corruption(kRecordTooLong);
  }
  int32_t root = 0;
  if (!source_.root(&root)) return StoreStatus::corruption(kDeleteRecordMissing);
  Page* leaf = nullptr;
  StoreStatus s = leafFor(record.key(), &leaf);
  if (!s.isOk()) return s;
  const size_t i = lowerBound(*leaf, record.key());
  if (i >= leaf->records.size() || !keysEqual(leaf->records[i].key(), record.key())) {
    return StoreStatus::corruption(kDeleteRecordMissing);
  }
  // Computed before the exchange, while the old record can still be measured.
  leaf->estimate = leaf->estimate - leaf->recordShare(leaf->records[i]) + leaf->recordShare(record);
  leaf->records.replace(i, record);
  source_.markDirty(*leaf);
  return splitIfNeeded(leaf);
}

// Adds `delta` to the little-endian 32-bit number at the start of the record's body, in place. The
// sum wraps, so a delta of 0xFFFFFFFF takes one away: 5 becomes 4. A missing root or key, or a
// body under 8 bytes, gives ok with `*adjusted` false.
StoreStatus RecordTree::addToCount(ByteView key, uint32_t delta, bool* adjusted) {
  *adjusted = false;
  int32_t root = 0;
  if (!source_.root(&root)) return StoreStatus::ok();
  Page* leaf = nullptr;
  StoreStatus s = leafFor(key, &leaf);
  if (!s.isOk()) return s;
  const size_t i = lowerBound(*leaf, key);
  if (i >= leaf->records.size() || !keysEqual(leaf->records[i].key(), key)) return StoreStatus::ok();
  const RecordView r = leaf->records[i];
  if (r.bytes.size() < r.keyLength + 8u) return StoreStatus::ok();
  uint8_t* count = leaf->records.mutableBytes(i) + r.keyLength;
  const uint32_t value = uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 |
                         uint32_t(count[3]) << 24;
  const uint32_t next = value + delta;
  for (int b = 0; b < 4; ++b) count[b] = uint8_t(next >> (8 * b));
  // Same length: the page's estimate and its split state stay as they are.
  source_.markDirty(*leaf);
  *adjusted = true;
  return StoreStatus::ok();
}

// Removes a record that must exist. The short way through a remembered leaf touches one page;
// otherwise the full path is needed to repair the index pages above.
StoreStatus RecordTree::remove(ByteView key) {
  int32_t root = 0;
  if (!source_.root(&root)) return StoreStatus::corruption(kDeleteRecordMissing);
  if (Page* hinted = hintedLeaf(key)) {
    // Not the first record of its leaf: no separator changes and the leaf does not
    // empty, so nothing above it is touched.
    const size_t i = lowerBound(*hinted, key);
    if (i > 0 && i < hinted->records.size() && keysEqual(hinted->records[i].key(), key)) {
      hinted->estimate -= hinted->recordShare(hinted->records[i]);
      hinted->records.erase(i);
      source_.markDirty(*hinted);
      return StoreStatus::ok();
    }
  }
  std::vector<Step> path;
  StoreStatus s = descend(key, 0, path);
  if (!s.isOk()) return s;
  Page* leaf = path.back().page;
  size_t i = path.back().index;
  if (i >= leaf->records.size() || !keysEqual(leaf->records[i].key(), key)) {
    return StoreStatus::corruption(kDeleteRecordMissing);
  }
  leaf->estimate -= leaf->recordShare(leaf->records[i]);
  leaf->records.erase(i);
  source_.markDirty(*leaf);

  // Walk back up: unlink emptied pages, refresh separators whose child's
  // first record changed. Slots are given back once the tree is consistent.
  bool firstChanged = i == 0;
  bool emptied = leaf->records.empty();
  std::vector<Page*> dropped;
  for (size_t d = path.size() - 1; d-- > 0;) {
    Page* parent = path[d].page;
    Page* child = path[d + 1].page;
    const size_t ci = path[d].index;
    // The child at slot `ci` is empty, so its separator and its number leave the parent together.
    // That may empty the parent too, and the next round then unlinks it in the same way.
    if (emptied) {
      parent->estimate -= parent->recordShare(parent->records[ci]);
      parent->records.erase(ci);
      parent->children.erase(parent->children.begin() + ci);
      // Remembered leaves may still point at this page; the flag makes hintedLeaf pass over it.
      child->detached = true;
      dropped.push_back(child);
      emptied = parent->records.empty();
    } else if (firstChanged) {
      Record sep = separatorOf(child->records.front());
      parent->estimate = parent->estimate - parent->recordShare(parent->records[ci]) + parent->recordShare(sep);
      parent->records.replace(ci, sep);
    } else {
      break;
    }
    source_.markDirty(*parent);
    // The parent's own first key changed only if slot 0 was touched. When 20 goes from a leaf of
    // 20 and 25 at slot 2, the separator becomes 25 and the walk ends one level higher.
    firstChanged = ci == 0;
  }
  Page* top = path.front().page;
  if (top->records.empty() && top->level > 0) {
    top->level = 0;  // an emptied tree keeps its root as an empty leaf
    top->recomputeEstimate();
  }
  for (Page* p : dropped) {
    s = source_.dropPage(*p);
    if (!s.isOk()) return s;
  }
  return StoreStatus::ok();
}

StoreStatus RecordTree::splitIfNeeded(Page* p, size_t inserted) {
  if (!needsSplit(*p)) return StoreStatus::ok();
  if (p->records.size() < 2) return StoreStatus::corruption(kSplitTooFewRecords);
  int32_t root = 0;
  source_.root(&root);
  if (p->number == root) {
    // The root keeps its number: its records move down into a new page.
    Page* q = source_.newPage(p->level);
    q->records = std::move(p->records);
    q->children = std::move(p->children);
    q->estimate = p->estimate;
    p->records.clear();
    p->children.clear();
    p->level = uint8_t(p->level + 1);
    p->records.push_back(separatorOf(q->records.front()));
    p->children.push_back(q->number);
    p->recomputeEstimate();
    source_.markDirty(*p);
    return splitIfNeeded(q, inserted);
  }
  Page* r = source_.newPage(p->level);
  const size_t n = p->records.size();
  const size_t middle = n / 2;
  const size_t before = middle, after = n - middle - 1;
  // A run of inserts in key order fills the pages it passes. Inserted last in the page, the
  // record starts the new page, where the run goes on; the page split keeps all it held.
  // Inserted before other records, it ends the page split: those after it move on alone
  // (the run, going on in front of them, would otherwise carry them from page to page).
  const bool run = inserted != kNoRun && inserted > 0 && inserted < n;
  const size_t cut = !run ? (before < after ? middle + 1 : middle) : inserted + 1 < n ? inserted + 1 : inserted;
  p->records.moveTailTo(cut, r->records);
  if (p->isIndex()) {
    r->children.assign(p->children.begin() + cut, p->children.end());
    p->children.erase(p->children.begin() + cut, p->children.end());
  }
  p->recomputeEstimate();
  r->recomputeEstimate();
  source_.markDirty(*p);
  StoreStatus s = insertSeparator(r);
  if (!s.isOk()) return s;
  s = splitIfNeeded(p);
  if (!s.isOk()) return s;
  return splitIfNeeded(r);
}

StoreStatus RecordTree::insertSeparator(Page* child) {
  Record sep = separatorOf(child->records.front());
  std::vector<Step>& path = changePath_;
  StoreStatus s = descend(sep.key(), uint8_t(child->level + 1), path);
  if (!s.isOk()) return s;
  Page* parent = path.back().page;
  size_t i = path.back().index;
  if (i < parent->records.size() && keysEqual(parent->records[i].key(), sep.key())) {
    return StoreStatus::corruption(kInsertDuplicateKey);
  }
  parent->estimate += parent->recordShare(sep);
  parent->records.insert(i, sep);
  parent->children.insert(parent->children.begin() + i, child->number);
  source_.markDirty(*parent);
  return splitIfNeeded(parent, continuesRun(*parent, i) ? i : kNoRun);
}

// Makes the tree refer to a page by its new number, either as the root or in its parent's child
// list. The parent is found through the page's first key, so the page must not be empty. The
// descent stops one level above, so the page itself is not fetched.
StoreStatus RecordTree::relink(const Page& page, int32_t oldNumber, int32_t newNumber) {
  int32_t root = 0;
  if (source_.root(&root) && root == oldNumber) {
    source_.setRoot(newNumber);
    return StoreStatus::ok();
  }
  if (page.records.empty()) return StoreStatus::corruption(kMovedPageParentMissing);
  ByteView key = page.records.front().key();
  std::vector<Step> path;
  StoreStatus s = descend(key, uint8_t(page.level + 1), path);
  // A broken way down means the parent cannot be found and is reported as such; other errors pass
  // through unchanged.
  if (!s.isOk()) return s.isCorruption() ? StoreStatus::corruption(kMovedPageParentMissing) : s;
  Page* parent = path.back().page;
  if (parent->records.empty()) return StoreStatus::corruption(kMovedPageParentMissing);
  // The index from the descent is a lower bound and not the child slot: with separators A and M,
  // the key C gives 1 there, while its child is at 0. The slot must still hold the old number
  // before it is overwritten.
  size_t i = lastNotGreater(*parent, key);
  if (parent->children[i] != oldNumber) return StoreStatus::corruption(kMovedPageLinkMissing);
  parent->children[i] = newNumber;
  source_.markDirty(*parent);
  return StoreStatus::ok();
}

}  // namespace qv::quorvane
