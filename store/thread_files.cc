/*
 * Gives a thread its own copy of a THREAD declaration on first use and finds that copy again on
 * later calls, so that driver states are not shared between threads. The copies live in a
 * thread_local context; the first access to it in the process also registers the hook that ends a
 * platform thread's file work.
 */
#include "store/thread_files.h"

#include <algorithm>
#include <mutex>

#include "platform/process.h"

#include "store/driver.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/thread_context.h"
#include "store/transactions.h"

namespace qv::store {
namespace {

// The plain assignment copies pointers too, so those to the record buffer, keys and memos are
// turned to the instance's own vectors, and driver pointers are cleared. The vectors must not grow
// afterwards, or these pointers would dangle.
std::unique_ptr<ThreadInstance> copyDeclaration(FileDeclaration& original) {
  auto instance = std::make_unique<ThreadInstance>();
  instance->file = original;
  FileDeclaration& copy = instance->file;
  copy.driverState = nullptr;
  copy.threadOrigin = &original;
  copy.declarationTraced = false;
  if (original.recordBuffer != nullptr && original.recordLength > 0) {
    instance->buffer.assign(original.recordBuffer, original.recordBuffer + original.recordLength);
    copy.recordBuffer = instance->buffer.data();
  }
  if (original.keys != nullptr && original.keyCount > 0) {
    instance->keys.assign(original.keys, original.keys + original.keyCount);
    for (KeyDeclaration& key : instance->keys) {
      key.file = &copy;
      key.driverKey = nullptr;
    }
    copy.keys = instance->keys.data();
  }
  if (original.memos != nullptr && original.memoCount > 0) {
    instance->memos.assign(original.memos, original.memos + original.memoCount);
    for (MemoDeclaration& memo : instance->memos) {
      memo.buffer = nullptr;
      memo.driverMemo = nullptr;
    }
    copy.memos = instance->memos.data();
  }
  return instance;
}

}  // namespace

// A thread that ends by returning from its body ends normally.
static void endThreadFilesHook() { endThreadFiles(ProgramEnd::Normal); }

ThreadContext& threadContext() {
  // Threads started through the platform end their file work while their thread_locals live;
  // the destructor below is the fallback for other threads.
  static std::once_flag hookOnce;
  std::call_once(hookOnce, [] { platform::addThreadEndHook(&endThreadFilesHook); });
  thread_local ThreadContext context;
  return context;
}

ThreadContext::~ThreadContext() { endThreadFilesHook(); }

FileDeclaration& threadInstance(FileDeclaration& file) {
  if ((file.attributes & AttributeThread) == 0 || file.threadOrigin != nullptr) return file;
  ThreadContext& context = threadContext();
  for (auto& [original, instance] : context.instances) {
    if (original == &file) return instance->file;
  }
  // The instance is held by unique_ptr, so the returned reference stays valid when the vector
  // grows.
  context.instances.emplace_back(&file, copyDeclaration(file));
  return context.instances.back().second->file;
}

void releaseThreadInstance(FileDeclaration& file) {
  ThreadContext& context = threadContext();
  FileDeclaration& original = declaredOriginal(file);
  for (auto it = context.instances.begin(); it != context.instances.end(); ++it) {
    if (it->first != &original) continue;
    FileDeclaration& instance = it->second->file;
    if (instance.driverState != nullptr && instance.driverState->isOpen()) leaveInErrorState(closeFile(instance));
    dropDriverState(instance);
    // The logout list holds plain pointers to instances, so its entries must go before the
    // instance is freed.
    std::erase_if(context.logoutList, [&](const auto& member) { return member.first == &instance; });
    context.instances.erase(it);
    return;
  }
}

KeyDeclaration* threadInstanceKey(FileDeclaration& instance, KeyDeclaration* key) {
  if (key == nullptr) return nullptr;
  int number = keyNumber(instance, key);
  if (number >= 0) return key;
  if (instance.threadOrigin != nullptr) {
    number = keyNumber(*instance.threadOrigin, key);
    // Keys are copied in order, so a key's number in the original also finds it in the instance:
    // the original's key 1 becomes the instance's keys[1].
    if (number >= 0) return &instance.keys[number];
  }
  return nullptr;
}

}  // namespace qv::store
