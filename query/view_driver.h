#pragma once
// The view driver: a view is declared to the file layer under the driver "VIEW", so programs
// open, set, read, position and query it with the same file statements as a data file, and the
// file layer's state rules, error state and trace apply to it.

#include <cstdint>

#include "query/view_declaration.h"
#include "store/declarations.h"

namespace qv {

inline constexpr const char* kViewDriverName = "VIEW";

// Registers the view driver with the file layer (once per process; later calls do nothing).
void registerViewDriver();

// Binds `view.file` to the view driver and declares it: the file's name is the primary file's
// unless the program gave one; every thread gets its own instance, as views keep their state per
// thread. Returns 0, or 47 when the declaration is unusable.
[[nodiscard]] int32_t declareView(ViewDeclaration& view);

// Forgets a declared view (one that goes away before the process ends, as in tests).
void undeclareView(ViewDeclaration& view);

// The view declared with `file` (an instance or the declared original), or null.
const ViewDeclaration* viewOfFile(const store::FileDeclaration& file);

}  // namespace qv
