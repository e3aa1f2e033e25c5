#pragma once
// What the toolkit's calls answer. Each is its own enum, so one kind of status never turns
// into another unseen; a resource status becomes a toolkit status only through statusOf.

namespace qv::tk {

// The resource functions: parsing modules, loading structures and report layouts.
enum [[nodiscard]] ResourceStatus : int {
  kResourceOk = 0,
  kResourceSyntax = 1,    // the module text is malformed
  kResourceNoModule = 2,  // no module of that name is registered
  kResourceNoWindow = 3,  // the module has no structure of that name
};

// Windows, controls and reports.
enum [[nodiscard]] Status : int {
  kOk = 0,
  kStructureSyntax = 1,    // openStructure: the module text is malformed
  kStructureNoModule = 2,  // openStructure: no module of that name
  kStructureMissing = 3,   // openStructure: no structure of that name in the module
  kNoWindow = 10,          // the thread has no open window
  kNoControl = 11,         // the window has no such control
  kBadArgument = 12,
  kNoView = 13,            // no back end installed
  kReportNotLoaded = 20,
  kReportNotOpen = 21,
  kReportPageFile = 22,    // a page file could not be written
  kReportPrint = 23,       // the printer refused the pages
};

// A resource status as the toolkit status of the call that loaded the resource (same number).
inline Status statusOf(ResourceStatus s) { return static_cast<Status>(static_cast<int>(s)); }

}  // namespace qv::tk
