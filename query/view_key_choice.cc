/*
 * Compares an ORDER's terms with the keys of the primary file, in the order the keys are declared,
 * and returns the first that fits. chooseOrderKey asks termMatchesComponent about each term in
 * turn and tracks the directions beside it.
 */
#include "query/view_key_choice.h"

#include <cstdlib>

#include "query/expression_builtins.h"
#include "runtime/values/value_ref.h"

namespace qv {

bool termMatchesComponent(const OrderTerm& term, const store::FileDeclaration& file,
                          const store::KeyDeclaration& key, int component) {
  if (!term.tree || component < 0 || component >= key.componentCount || key.components == nullptr) return false;
  // The sign of a component holds its direction: -3 is field 3, descending.
  const int fieldNumber = std::abs(key.components[component]);
  if (file.fields == nullptr || fieldNumber < 1 || fieldNumber >= file.fieldCount || file.recordBuffer == nullptr) {
    return false;
  }
  const ExpressionNode* node = term.tree->root();
  if (node != nullptr && node->kind == NodeKind::Function && (node->op == FnUpper || node->op == FnLower) &&
      (key.flags & store::KeyNoCase) != 0 && node->children.size() == 1) {
    node = node->children[0].get();
  }
  if (node == nullptr || node->kind != NodeKind::Variable || !node->variable) return false;
  const store::FieldDeclaration& field = file.fields[fieldNumber];
  // The size has to agree too, as another variable may begin at the same address.
  return node->variable->address() == file.recordBuffer + field.offset && node->variable->size() == field.size;
}

KeyChoice chooseOrderKey(const std::vector<OrderTerm>& terms, store::FileDeclaration& file) {
  KeyChoice choice;
  if (terms.empty() || file.keys == nullptr) return choice;
  for (uint8_t k = 0; k < file.keyCount; ++k) {
    store::KeyDeclaration& key = file.keys[k];
    // A key may have more components than there are terms, but not fewer.
    if (terms.size() > key.componentCount) continue;
    bool same = true;
    bool reversed = true;
    bool matches = true;
    for (size_t i = 0; i < terms.size() && matches; ++i) {
      matches = termMatchesComponent(terms[i], file, key, static_cast<int>(i));
      const bool componentDescending = key.components[i] < 0;
      same = same && terms[i].descending == componentDescending;
      // Terms (up, down) on a key (down, up) are reversed throughout and read backwards; on a key
      // (up, up) they are neither, so the key is passed over.
      reversed = reversed && terms[i].descending != componentDescending;
    }
    if (matches && (same || reversed)) {
      choice.key = &key;
      choice.backwards = !same;
      return choice;
    }
  }
  return choice;
}

}  // namespace qv
