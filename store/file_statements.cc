/*
 * Turns each file statement into one DriverOperation: the inputs go into an OperationArgs,
 * runOperation carries it out on the file, and any answer is copied back out of the same
 * OperationArgs. Statements given only a key pass through runKey, which finds the file from the
 * key. Overloads with different arguments use different operations, so the operation tells which
 * form was called, not a special argument value. The arguments live for one call, and nothing is
 * remembered here between statements.
 */
#include "store/file_statements.h"

#include "store/error_state.h"
#include "store/file_layer.h"

namespace qv::store {
namespace {

using Op = DriverOperation;

// For operations that need no input beyond the file; the arguments keep their defaults.
int32_t run(Op op, FileDeclaration& file) {
  OperationArgs args;
  return runOperation(op, file, args);
}

// One integer field serves several meanings: an access mode, a record count, a number of seconds
// or a fill choice, depending on the operation.
int32_t runInteger(Op op, FileDeclaration& file, int32_t integer) {
  OperationArgs args;
  args.integer = integer;
  return runOperation(op, file, args);
}

// The text is copied by its length, so a position with zero bytes in it arrives whole, and the
// caller's view need not outlast the call.
int32_t runText(Op op, FileDeclaration& file, std::string_view text) {
  OperationArgs args;
  args.text = std::string(text);
  return runOperation(op, file, args);
}

// Here the file is the one the caller names and the key is only an argument; key->file is not
// looked at, unlike in runKey. Callers without a key pass nullptr, and those without a pointer
// pass 0.
int32_t runPointer(Op op, FileDeclaration& file, KeyDeclaration* key, uint32_t pointer, uint32_t length = 0) {
  OperationArgs args;
  args.key = key;
  args.pointer = pointer;
  args.length = length;
  return runOperation(op, file, args);
}

// A key statement: the key's owning file is the file.
int32_t runKey(Op op, KeyDeclaration& key, OperationArgs& args) {
  // The key is stored here, so callers fill in only their other arguments.
  args.key = &key;
  if (key.file == nullptr) {
    // runOperation is not reached without a file, so the error has to be posted here as well as
    // returned.
    postError(ErrInvalidKeyFile);
    return ErrInvalidKeyFile;
  }
  return runOperation(op, *key.file, args);
}

// The owning file of a key statement; a key without one fails in runKey before it is used.
FileDeclaration& keyFile(KeyDeclaration& key) {
  // Exists only so that a reference can be returned. answerOf and textOfResult ignore their file
  // when they get a key, so this shared object is not handed to an operation.
  static FileDeclaration none;
  return key.file != nullptr ? *key.file : none;
}

// For key statements that have neither further input nor an answer to read back.
int32_t runKey(Op op, KeyDeclaration& key) {
  OperationArgs args;
  return runKey(op, key, args);
}

// With a key the operation runs on the key's own file and `file` is ignored. The answer is set to
// 0 on failure, so the caller does not keep a value from an earlier call.
int32_t answerOf(Op op, FileDeclaration& file, KeyDeclaration* key, int64_t& answer) {
  OperationArgs args;
  int32_t result = key != nullptr ? runKey(op, *key, args) : runOperation(op, file, args);
  answer = result == 0 ? args.answer : 0;
  return result;
}

// Chooses the file as answerOf does, but the text is replaced on failure too, with whatever the
// operation left in resultText. Callers must look at the result before they use it.
int32_t textOfResult(Op op, FileDeclaration& file, KeyDeclaration* key, std::string& text) {
  OperationArgs args;
  int32_t result = key != nullptr ? runKey(op, *key, args) : runOperation(op, file, args);
  text = std::move(args.resultText);
  return result;
}

}  // namespace

// The access mode travels in the integer argument, widened from 8 bits.
int32_t openFile(FileDeclaration& file, uint8_t access) { return runInteger(Op::Open, file, access); }
int32_t shareFile(FileDeclaration& file, uint8_t access) { return runInteger(Op::Share, file, access); }
int32_t closeFile(FileDeclaration& file) { return run(Op::Close, file); }
int32_t destroyFile(FileDeclaration& file) { return run(Op::Destroy, file); }

int32_t createFile(FileDeclaration& file) { return run(Op::Create, file); }
int32_t removeFile(FileDeclaration& file) { return run(Op::Remove, file); }
int32_t copyFileTo(FileDeclaration& file, std::string_view target) { return runText(Op::Copy, file, target); }
int32_t renameFileTo(FileDeclaration& file, std::string_view target) { return runText(Op::Rename, file, target); }

int32_t buildFile(FileDeclaration& file) { return run(Op::BuildFile, file); }
int32_t buildKey(KeyDeclaration& key) { return runKey(Op::BuildKey, key); }
// Builds its own arguments, because runKey adds the key but has no parameter for a text.
int32_t buildDynamicIndex(KeyDeclaration& index, std::string_view components) {
  OperationArgs args;
  args.text = std::string(components);
  return runKey(Op::BuildDyn, index, args);
}
// An empty filter still runs BuildDynFilter and does not fall back to the form without a filter.
int32_t buildDynamicIndex(KeyDeclaration& index, std::string_view components, std::string_view filter) {
  OperationArgs args;
  args.text = std::string(components);
  args.filter = std::string(filter);
  return runKey(Op::BuildDynFilter, index, args);
}
int32_t packFile(FileDeclaration& file) { return run(Op::Pack, file); }
int32_t emptyFile(FileDeclaration& file) { return run(Op::Empty, file); }

int32_t addRecord(FileDeclaration& file) { return run(Op::Add, file); }
// The null key and the 0 pointer merely fill the places before the length.
int32_t addRecord(FileDeclaration& file, uint32_t length) { return runPointer(Op::AddFileLen, file, nullptr, 0, length); }
int32_t appendRecord(FileDeclaration& file) { return run(Op::Append, file); }
int32_t appendRecord(FileDeclaration& file, uint32_t length) { return runPointer(Op::AppendLen, file, nullptr, 0, length); }
int32_t putRecord(FileDeclaration& file) { return run(Op::Put, file); }
int32_t putRecordAt(FileDeclaration& file, uint32_t pointer) { return runPointer(Op::PutFilePtr, file, nullptr, pointer); }
// A length of 0 given here still runs PutFilePtrLen, so it is not the same statement as the form
// without a length.
int32_t putRecordAt(FileDeclaration& file, uint32_t pointer, uint32_t length) {
  return runPointer(Op::PutFilePtrLen, file, nullptr, pointer, length);
}
int32_t deleteRecord(FileDeclaration& file) { return run(Op::Delete, file); }

// Runs on `file` as given, with the key as an argument, so it does not go through runKey and its
// check of the key's file.
int32_t getByKey(FileDeclaration& file, KeyDeclaration& key) { return runPointer(Op::GetFileKey, file, &key, 0); }
int32_t getByPointer(FileDeclaration& file, uint32_t pointer) { return runPointer(Op::GetFilePtr, file, nullptr, pointer); }
int32_t getByPointer(FileDeclaration& file, uint32_t pointer, uint32_t length) {
  return runPointer(Op::GetFilePtrLen, file, nullptr, pointer, length);
}
int32_t getByKeyPointer(KeyDeclaration& key, uint32_t pointer) {
  OperationArgs args;
  args.pointer = pointer;
  return runKey(Op::GetKeyPtr, key, args);
}
int32_t regetFile(FileDeclaration& file, std::string_view position) { return runText(Op::RegetFile, file, position); }
int32_t regetKey(KeyDeclaration& key, std::string_view position) {
  OperationArgs args;
  args.text = std::string(position);
  return runKey(Op::RegetKey, key, args);
}

int32_t setFile(FileDeclaration& file) { return run(Op::SetFile, file); }
int32_t setFileByKey(FileDeclaration& file, KeyDeclaration& key) { return runPointer(Op::SetFileKey, file, &key, 0); }
int32_t setKey(KeyDeclaration& key) { return runKey(Op::SetKey, key); }
// Differs from setKey only in the operation; the start value is not passed as an argument, since
// it is already in the record buffer.
int32_t setKeyFromBuffer(KeyDeclaration& key) { return runKey(Op::SetKeyKey, key); }
int32_t setFilePointer(FileDeclaration& file, uint32_t pointer) { return runPointer(Op::SetFilePtr, file, nullptr, pointer); }
int32_t setKeyPointer(KeyDeclaration& key, uint32_t pointer) {
  OperationArgs args;
  args.pointer = pointer;
  return runKey(Op::SetKeyPtr, key, args);
}
// The buffer's value and the pointer together give the start; only the pointer has to be passed.
int32_t setKeyFromBufferPointer(KeyDeclaration& key, uint32_t pointer) {
  OperationArgs args;
  args.pointer = pointer;
  return runKey(Op::SetKeyKeyPtr, key, args);
}
int32_t resetFile(FileDeclaration& file, std::string_view position) { return runText(Op::ResetFile, file, position); }
int32_t resetKey(KeyDeclaration& key, std::string_view position) {
  OperationArgs args;
  args.text = std::string(position);
  return runKey(Op::ResetKey, key, args);
}
int32_t nextRecord(FileDeclaration& file) { return run(Op::Next, file); }
int32_t previousRecord(FileDeclaration& file) { return run(Op::Previous, file); }
int32_t skipRecords(FileDeclaration& file, int32_t count) { return runInteger(Op::Skip, file, count); }

// A failed statement counts as the end, so a loop that reads until the end stops instead of
// running on. Any nonzero answer becomes 1.
int32_t endOfFile(FileDeclaration& file) {
  int64_t answer = 0;
  return answerOf(Op::Eof, file, nullptr, answer) == 0 ? static_cast<int32_t>(answer != 0) : 1;
}
// Follows the rule of endOfFile, for loops that read backwards.
int32_t beginningOfFile(FileDeclaration& file) {
  int64_t answer = 0;
  return answerOf(Op::Bof, file, nullptr, answer) == 0 ? static_cast<int32_t>(answer != 0) : 1;
}

int32_t positionOf(FileDeclaration& file, std::string& position) {
  return textOfResult(Op::PositionFile, file, nullptr, position);
}
// The file argument only satisfies the signature; a key without a file ends in runKey with
// ErrInvalidKeyFile.
int32_t positionOf(KeyDeclaration& key, std::string& position) {
  return textOfResult(Op::PositionKey, keyFile(key), &key, position);
}
int32_t pointerOf(FileDeclaration& file, uint32_t& pointer) {
  int64_t answer = 0;
  int32_t result = answerOf(Op::PointerFile, file, nullptr, answer);
  // Answers are 64 bits wide and pointers 32, so only the low half is kept; after a failure this
  // gives 0.
  pointer = static_cast<uint32_t>(answer);
  return result;
}
int32_t pointerOf(KeyDeclaration& key, uint32_t& pointer) {
  int64_t answer = 0;
  int32_t result = answerOf(Op::PointerKey, keyFile(key), &key, answer);
  pointer = static_cast<uint32_t>(answer);
  return result;
}
int32_t recordsOf(FileDeclaration& file, int64_t& count) { return answerOf(Op::RecordsFile, file, nullptr, count); }
int32_t recordsOf(KeyDeclaration& key, int64_t& count) { return answerOf(Op::RecordsKey, keyFile(key), &key, count); }
int32_t bytesOf(FileDeclaration& file, int64_t& size) { return answerOf(Op::Bytes, file, nullptr, size); }
int32_t nameOf(FileDeclaration& file, std::string& name) { return textOfResult(Op::Name, file, nullptr, name); }
int32_t duplicateOf(FileDeclaration& file, int64_t& duplicate) {
  return answerOf(Op::Duplicate, file, nullptr, duplicate);
}
int32_t duplicateOf(KeyDeclaration& key, int64_t& duplicate) {
  return answerOf(Op::DuplicateKey, keyFile(key), &key, duplicate);
}
// Needs a limit going in and an answer coming out, so it cannot use answerOf, but it keeps the
// same rule: a failure sets `more` to 0.
int32_t countRecords(FileDeclaration& file, int32_t limit, int64_t& more) {
  OperationArgs args;
  args.integer = limit;
  int32_t result = runOperation(Op::CountRecords, file, args);
  more = result == 0 ? args.answer : 0;
  return result;
}

int32_t holdRecord(FileDeclaration& file) { return run(Op::HoldFile, file); }
// The wait is passed on unchanged under its own operation; 0 seconds is therefore not the same as
// calling the form without a wait.
int32_t holdRecord(FileDeclaration& file, int32_t seconds) { return runInteger(Op::HoldFileSec, file, seconds); }
int32_t releaseRecord(FileDeclaration& file) { return run(Op::Release, file); }
int32_t watchRecord(FileDeclaration& file) { return run(Op::Watch, file); }
int32_t lockFile(FileDeclaration& file) { return run(Op::LockFile, file); }
int32_t lockFile(FileDeclaration& file, int32_t seconds) { return runInteger(Op::LockFileSec, file, seconds); }
int32_t unlockFile(FileDeclaration& file) { return run(Op::Unlock, file); }

int32_t streamFile(FileDeclaration& file) { return run(Op::Stream, file); }
int32_t flushFile(FileDeclaration& file) { return run(Op::Flush, file); }
// The four numbers keep their order in the buffer slots and are not checked here.
int32_t bufferFile(FileDeclaration& file, int32_t a, int32_t b, int32_t c, int32_t d) {
  OperationArgs args;
  args.buffer[0] = a;
  args.buffer[1] = b;
  args.buffer[2] = c;
  args.buffer[3] = d;
  return runOperation(Op::Buffer, file, args);
}
int32_t noMemo(FileDeclaration& file) { return run(Op::NoMemo, file); }

int32_t clearRecord(FileDeclaration& file, int32_t fill) { return runInteger(Op::Clear, file, fill); }

int32_t sendCommand(FileDeclaration& file, std::string_view command, std::string& answer) {
  OperationArgs args;
  args.text = std::string(command);
  int32_t result = runOperation(Op::Send, file, args);
  // Moved out whether or not the command succeeded, so an answer left by a failed command reaches
  // the caller too.
  answer = std::move(args.resultText);
  return result;
}

// The index picks a numbered part, such as a field or key counted from 1; 0 asks about the file
// itself.
int32_t getProperty(FileDeclaration& file, int32_t property, int32_t index, std::string& value) {
  OperationArgs args;
  args.property = property;
  args.index = index;
  int32_t result = runOperation(Op::GetProperty, file, args);
  value = std::move(args.resultText);
  return result;
}

int32_t setProperty(FileDeclaration& file, int32_t property, int32_t index, std::string_view value) {
  OperationArgs args;
  args.property = property;
  args.index = index;
  args.text = std::string(value);
  return runOperation(Op::SetProperty, file, args);
}

// For a key the index is a component number, counted from 1, where the property needs one.
int32_t getKeyProperty(KeyDeclaration& key, int32_t property, int32_t index, std::string& value) {
  OperationArgs args;
  args.property = property;
  args.index = index;
  int32_t result = runKey(Op::GetPropertyKey, key, args);
  value = std::move(args.resultText);
  return result;
}

// The value is text for numeric properties as well; whoever carries out the operation converts it.
int32_t setKeyProperty(KeyDeclaration& key, int32_t property, int32_t index, std::string_view value) {
  OperationArgs args;
  args.property = property;
  args.index = index;
  args.text = std::string(value);
  return runKey(Op::SetPropertyKey, key, args);
}

}  // namespace qv::store
