#pragma once
// Whether a key of the primary file yields a view's order, so that the view reads through the
// key instead of sorting.

#include <vector>

#include "query/view_order.h"
#include "store/declarations.h"

namespace qv {

struct KeyChoice {
  store::KeyDeclaration* key = nullptr;  // null: no key yields the order
  bool backwards = false;                // every term's direction is the reverse of the key's
};

// True when `term` is component `component` (0-based) of `key`: that component's field, or for
// a case-insensitive key UPPER or LOWER of it. Fields are recognised by their place in the
// file's record buffer.
bool termMatchesComponent(const OrderTerm& term, const store::FileDeclaration& file,
                          const store::KeyDeclaration& key, int component);

// The first key whose leading components match the terms in sequence, each direction equal to
// its component's, or every one reversed.
KeyChoice chooseOrderKey(const std::vector<OrderTerm>& terms, store::FileDeclaration& file);

}  // namespace qv
