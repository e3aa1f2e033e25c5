// Placement of pages in the sections of their size classes. Sections lie in
// class order without a free list: freeing a slot moves the section's last page
// into it, and growing a section shifts its neighbours by moving whole pages.
// Every page move goes through a PageMover, which renumbers the page in the tree.
#pragma once

#include <cstdint>

#include "store/quorvane/file_header.h"
#include "store/quorvane/store_status.h"

namespace qv::quorvane {

class PageMover {
 public:
  virtual ~PageMover() = default;
  // The page of `sizeClass` units numbered `from` is to be numbered `to`.
  virtual StoreStatus movePage(int32_t from, int32_t to, int sizeClass) = 0;
};

// Gives back the slot of page `unit` in section `sizeClass`.
StoreStatus freeSlot(FileHeader& header, int32_t unit, int sizeClass, PageMover& mover);

// Takes a slot in section `sizeClass`: just below the section when the sections
// below can be shifted down far enough, else at its end after shifting the
// sections above up. 1781 for a request the sections cannot satisfy.
StoreStatus allocateSlot(FileHeader& header, int sizeClass, PageMover& mover, int32_t& unit);

// Closes the gaps between sections from class 2 upward.
StoreStatus compactSections(FileHeader& header, PageMover& mover);

}  // namespace qv::quorvane
