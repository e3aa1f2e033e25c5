#pragma once
// LOGOUT, COMMIT and ROLLBACK of the Quorvane driver over several physical
// files, made atomic with TransactionControlFiles ("quorvane.tcf").
//
// A transaction belongs to the thread that ran LOGOUT (the file layer keeps
// one per thread), so its list of files and control-file paths is per thread.
// While it runs, each of its files keeps its update byte and its dirty pages,
// and other threads of the process wait before they touch the file, as other
// processes wait for the update byte.
//
// A multi-file COMMIT registers its id in every control file before any data
// file writes its shadow area, marks each data file with the id, and
// unregisters the id only after every shadow area is written. Recovery of a
// pending shadow area asks the control file its marker names: an id still
// registered means the transaction did not finish, and the area is discarded;
// otherwise it is replayed.
//
// When the files lie in several directories, every marker names one control
// file, the deciding one (that of the first changed file's directory), which
// drops the id last: one control file decides for all, so a crash between two
// control files dropping the id cannot roll some files forward and others back.

#include <cstdint>
#include <functional>
#include <string>

#include "store/quorvane/table_state.h"

namespace qv::quorvane {

// The path "C:\quoRvanE.TCF" in a marker stands for "quorvane.tcf" in the data
// file's own directory.
inline constexpr const char* kDefaultControlMarkerPath = "C:\\quoRvanE.TCF";
inline constexpr const char* kDefaultControlFileName = "quorvane.tcf";
inline constexpr size_t kMaxControlFiles = 100;

// Enlists the table's file in the calling thread's transaction and switches it
// to write state for the rest of the transaction.
[[nodiscard]] int32_t transactionLogout(TableState& t);
// The first COMMIT of a transaction commits every file of it; later ones (the
// file layer calls once per file) only take their table out of it.
[[nodiscard]] int32_t transactionCommit(TableState& t);
[[nodiscard]] int32_t transactionRollback(TableState& t);
// True while the calling thread's transaction holds `file`.
bool inThreadTransaction(const QuorvaneFile* file);

// The driver command "TCF": one control file for every transaction of the
// process, or (empty) one per data file directory.
void setControlFileForAll(const std::string& path);
std::string controlFileForAll();

// The recovery decision of the page store: whether transaction `id`, named by
// a pending commit of `dataFilePath`, is still registered in its control file.
// A control file held under a sharing mode is retried (at most
// kControlFileRetries times, kControlFileRetryMillis apart); any other failure
// to read it counts as registered.
inline constexpr int kControlFileRetries = 100;
inline constexpr int64_t kControlFileRetryMillis = 50;
bool transactionStillRegistered(const std::string& dataFilePath, uint32_t id, const std::string& controlPath);
// Installs it as the page store's check.
void installTransactionCheck();

// For tests that simulate a crash: called between the steps of a multi-file
// COMMIT (3 after every shadow area is written, kStepBetweenControlFiles
// after each control file but the last dropped the id, 4 after the control
// files dropped it). Process-wide.
inline constexpr int kStepBetweenControlFiles = 34;
void setCommitStepHook(std::function<void(int step)> hook);

}  // namespace qv::quorvane
