#pragma once
// Everything the file layer keeps per thread, in one thread_local object so that the end of a
// thread can still read its error state while it closes the thread's files.
// Internal to the file layer.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/declarations.h"

namespace qv::store {

struct ErrorStateData {
  int32_t number = 0;
  std::string text;
  FileDeclaration* file = nullptr;
  std::string driverCode;
  std::string driverText;
  int32_t systemError = 0;
};

// A thread's private copy of a THREAD declaration, with its own keys, memos and record buffer.
struct ThreadInstance {
  FileDeclaration file;
  std::vector<KeyDeclaration> keys;
  std::vector<MemoDeclaration> memos;
  std::vector<uint8_t> buffer;
};

struct ThreadContext {
  ErrorStateData errors;
  // Instances of THREAD files, by declared original, in order of first use.
  std::vector<std::pair<FileDeclaration*, std::unique_ptr<ThreadInstance>>> instances;
  // The thread's LOGOUT transaction.
  bool transactionActive = false;
  // The logout list: (file, number) pairs filled by property 7301h.
  std::vector<std::pair<FileDeclaration*, int32_t>> logoutList;

  ~ThreadContext();
};

ThreadContext& threadContext();

}  // namespace qv::store
