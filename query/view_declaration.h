#pragma once
// What a program declares for a view: its primary file, the encoded structure, the file (and for
// key joins the key) of every level in depth-first order, and the filter and order it starts with.

#include <cstddef>
#include <cstdint>
#include <span>

#include "query/view_structure.h"
#include "store/declarations.h"

namespace qv {

// The file of one level; `key` is the joined file's key for a key join, null otherwise.
struct ViewLevelFile {
  store::FileDeclaration* file = nullptr;
  store::KeyDeclaration* key = nullptr;
};

struct ViewDeclaration {
  store::FileDeclaration* primary = nullptr;
  const uint8_t* structure = nullptr;  // the byte form
  size_t structureLength = 0;
  const ViewLevelFile* levels = nullptr;  // level 0 is the primary file
  uint8_t levelCount = 0;
  const char* filter = nullptr;  // initial filter text; null when none
  const char* order = nullptr;   // initial order text; null when none
  // The view's own entry in the file layer: programs name it in file statements once
  // declareView has bound it to the view driver.
  store::FileDeclaration file{};
};

enum class ViewDeclarationStatus {
  Ok,
  NoPrimary,          // the primary file is missing or differs from level 0's file
  BadStructure,       // the byte form does not decode (see `structureStatus`)
  LevelCountMismatch, // the file list does not have one entry per level of the structure
  MissingFile,        // a level names no file
  MissingJoinKey,     // a key join names no key, or a key of another file
  JoinKeyTooShort,    // a key join compares more components than its key has
};

struct CheckedViewDeclaration {
  ViewDeclarationStatus status = ViewDeclarationStatus::Ok;
  ViewStructureStatus structureStatus = ViewStructureStatus::Ok;
  ViewStructure structure;
};

// Decodes the declaration's structure and checks it against its file list.
CheckedViewDeclaration checkViewDeclaration(const ViewDeclaration& view);

}  // namespace qv
