/*
 * Decodes a view's byte structure and checks the program's file list against it, level by level.
 * The checks run in a fixed order and the first failure decides the status, since later ones index
 * the list that earlier ones have proved to match.
 */
#include "query/view_declaration.h"

#include <vector>

namespace qv {

CheckedViewDeclaration checkViewDeclaration(const ViewDeclaration& view) {
  CheckedViewDeclaration result;
  // The structure is emptied on failure, so callers get no half-checked one; structureStatus stays
  // for the reason.
  auto fail = [&result](ViewDeclarationStatus status) {
    result.status = status;
    result.structure = ViewStructure{};
    return result;
  };
  if (view.primary == nullptr) return fail(ViewDeclarationStatus::NoPrimary);
  result.structureStatus = decodeViewStructure(
      std::span<const uint8_t>(view.structure, view.structure == nullptr ? 0 : view.structureLength),
      result.structure);
  if (result.structureStatus != ViewStructureStatus::Ok) {
    return fail(ViewDeclarationStatus::BadStructure);
  }
  std::vector<const ViewLevel*> levels;
  listViewLevels(result.structure, levels);
  if (view.levels == nullptr || view.levelCount != levels.size()) {
    return fail(ViewDeclarationStatus::LevelCountMismatch);
  }
  if (view.levels[0].file != view.primary) return fail(ViewDeclarationStatus::NoPrimary);
  for (size_t i = 0; i < levels.size(); ++i) {
    const ViewLevelFile& entry = view.levels[i];
    if (entry.file == nullptr) return fail(ViewDeclarationStatus::MissingFile);
    // The primary has no join, and a condition join has no key to check.
    if (i == 0 || levels[i]->conditionJoin) continue;
    if (store::keyNumber(*entry.file, entry.key) < 0) {
      return fail(ViewDeclarationStatus::MissingJoinKey);
    }
    // For example, three parent fields against a two-component key fail; a dynamic index is exempt
    // from this count.
    if (!store::isDynamicIndex(*entry.key) &&
        levels[i]->parentFields.size() > entry.key->componentCount) {
      return fail(ViewDeclarationStatus::JoinKeyTooShort);
    }
  }
  return result;
}

}  // namespace qv
