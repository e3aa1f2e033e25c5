#pragma once
// Files per thread. A declaration with the THREAD attribute has one instance per thread: the
// thread's first use copies the declaration, its record buffer and its key and memo
// declarations; the copy starts without a driver state, so every thread opens, positions and
// locks the file on its own. The instances of a thread are closed and freed when the thread ends.

#include <cstdint>

#include "store/declarations.h"

namespace qv::store {

// The calling thread's instance of `file`: `file` itself when it lacks THREAD or already is an
// instance, else the thread's copy (made now on first use).
FileDeclaration& threadInstance(FileDeclaration& file);

// The key of `instance` that corresponds to `key` (a key of the declared original or of the
// instance itself). Null when `key` belongs to neither.
KeyDeclaration* threadInstanceKey(FileDeclaration& instance, KeyDeclaration* key);

// The record buffer the calling thread uses for `file`.
inline uint8_t* threadRecordBuffer(FileDeclaration& file) { return threadInstance(file).recordBuffer; }

// The declared original of an instance (the declaration itself for files without THREAD).
inline FileDeclaration& declaredOriginal(FileDeclaration& file) {
  return file.threadOrigin != nullptr ? *file.threadOrigin : file;
}

// Frees the calling thread's instance of `file` (closing it first when open). For declarations
// that go away before their thread ends, such as those of tests.
void releaseThreadInstance(FileDeclaration& file);

// How a thread or the program ends: normally, an active transaction is committed; abnormally
// (a halt in the middle of work), it is rolled back. Then the files are closed.
enum class ProgramEnd { Normal, Abnormal };

// Ends the file work of the calling thread: ends its active transaction (commit or roll back),
// closes its open THREAD instances, last opened first, and frees the instances. Safe to call
// more than once; a thread that never called it gets it from its thread-local clean-up (as a
// normal end). Call it from the thread's body while the thread's runtime state still lives.
void endThreadFiles(ProgramEnd how = ProgramEnd::Normal);

}  // namespace qv::store
