#pragma once
// The file layer's frame around every driver operation, and program-wide settings.
//
// runOperation is the one road from a file statement to a driver (see driver.h for the steps).
// The statements of file_statements.h are thin wrappers over it.

#include <cstdint>
#include <string>

#include "store/declarations.h"
#include "store/driver.h"
#include "store/driver_operation.h"

namespace qv::store {

// The two programs link the same file layer with small differences (see DESTROY): the
// framework program's flavour drops driver states as the rules say; the classic program's
// keeps a state until DESTROY. Chosen once at start-up, before any file statement.
enum class FileLayerFlavour { Framework, Classic };
void setFileLayerFlavour(FileLayerFlavour flavour);
FileLayerFlavour fileLayerFlavour();
inline bool classicFlavour() { return fileLayerFlavour() == FileLayerFlavour::Classic; }

// Makes a declaration known at program start: binds its driver (by driverName when `driver` is
// null) and clears its record buffer to blanks. Returns 0, or 80 when no such driver is registered.
[[nodiscard]] int32_t declareFile(FileDeclaration& file);

// Runs one operation on `file` (the declared original or a thread's instance) through the frame:
// state rules, driver call, trace, state word update, error posting. Returns 0, a posted error
// number, or -1 (refused by a state rule; nothing posted). Operation numbers outside the table
// give 80. For EOF and BOF see file_statements.h (the frame still returns the error here).
[[nodiscard]] int32_t runOperation(int number, FileDeclaration& file, OperationArgs& args);
[[nodiscard]] inline int32_t runOperation(DriverOperation op, FileDeclaration& file, OperationArgs& args) {
  return runOperation(static_cast<int>(op), file, args);
}

// NEXT (`forward`) or PREVIOUS run again and again while `visitor` reads on: the records, the
// file's state and the error state are those the statements one after another leave, but a
// driver that batches reads does the frame's fixed work (state rule, locks, header check, commit
// rule) once per batch. Returns 0 when the visitor stopped on a record, else the result of the
// read that failed (33 at the end). A file traced, or a driver that does not batch, gets the
// statements themselves.
[[nodiscard]] int32_t readRecords(FileDeclaration& file, bool forward, RecordVisitor& visitor);
// The same, also answering the position of the record the visitor stopped on, as POSITION(key)
// (`key` null: POSITION(file)) would answer it right after the read, when the batch could give
// it (`positioned`; else the caller asks POSITION itself).
[[nodiscard]] int32_t readRecords(FileDeclaration& file, bool forward, RecordVisitor& visitor, KeyDeclaration* key,
                                  std::string& position, bool& positioned);

// The driver state of the calling thread's instance of `file`, null when it has none.
DriverState* driverStateOf(FileDeclaration& file);

// Drops the driver state of `file` (its instance on this thread), whatever it holds. For tests
// and for the end of a thread; an open file should be closed first.
void dropDriverState(FileDeclaration& file);

}  // namespace qv::store
