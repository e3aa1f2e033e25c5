#pragma once
// LOGOUT, COMMIT and ROLLBACK over several files.
//
// A transaction belongs to the thread that starts it: procedures on several threads run their
// own transactions side by side, each over its own THREAD instances. Within a thread the
// transaction goes inactive -> active (LOGOUT) -> inactive (COMMIT, ROLLBACK, a failed LOGOUT,
// the end of the thread or program).

#include <cstdint>
#include <span>

#include "store/declarations.h"
#include "store/thread_files.h"

namespace qv::store {

// Starts a transaction over `files` (in order), or, when `files` is empty, over the members of
// the thread's logout list in ascending order of their numbers. Each file is LOCKed first when
// its driver asks for that (waiting up to `seconds`) and runs its driver's LOGOUT. Errors: 56 a
// transaction is already active; 37 a file has no driver state; 48 a file is not open, cannot be
// locked or refuses LOGOUT, or the logout list is empty. On an error the files already enlisted
// are rolled back and no transaction stays active.
[[nodiscard]] int32_t logout(int32_t seconds, std::span<FileDeclaration* const> files = {});

// Ends the active transaction: every file in it, last registered first, runs its driver's COMMIT
// (ROLLBACK) and is UNLOCKed when its driver asks for that. 91 without an active transaction.
// Errors of the files are posted as they come; the last one is returned.
[[nodiscard]] int32_t commit();
[[nodiscard]] int32_t rollback();

bool transactionActive();

// The logout list of property 7301h: n >= 0 puts the file in with number n, n < 0 takes it out.
// 37 when the file is not open.
[[nodiscard]] int32_t setLogoutListNumber(FileDeclaration& file, int32_t number);
// The file's number in the logout list, 0 when not listed.
int32_t logoutListNumber(const FileDeclaration& file);

// The end of the program, called by the program on its main thread: ends the thread's active
// transaction (a normal end commits it, an abnormal end rolls it back), then closes every
// registered file that this thread may touch (its own instances and the files without THREAD),
// last registered first. In the classic flavour the files receive DESTROY instead of CLOSE.
void endProgram(ProgramEnd how = ProgramEnd::Normal);

}  // namespace qv::store
