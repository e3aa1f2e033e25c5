#pragma once
// The file statements programs, handlers and the view engine call. Each is one DriverOperation
// run through the frame of file_layer.h. Unless said otherwise a statement returns 0, a posted
// error number, or -1 when a state rule refused it (nothing posted). A statement on a THREAD
// declaration works on the calling thread's instance; keys may be given as keys of the declared
// original.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "store/declarations.h"
#include "store/driver.h"
#include "store/transactions.h"

namespace qv::store {

// Opening and closing.
[[nodiscard]] int32_t openFile(FileDeclaration& file, uint8_t access = kUsualAccess);
[[nodiscard]] int32_t shareFile(FileDeclaration& file, uint8_t access = kUsualAccess);
[[nodiscard]] int32_t closeFile(FileDeclaration& file);
// Classic flavour: frees the driver state (closing an open file first).
[[nodiscard]] int32_t destroyFile(FileDeclaration& file);

// Whole files (closed).
[[nodiscard]] int32_t createFile(FileDeclaration& file);
[[nodiscard]] int32_t removeFile(FileDeclaration& file);
[[nodiscard]] int32_t copyFileTo(FileDeclaration& file, std::string_view target);
[[nodiscard]] int32_t renameFileTo(FileDeclaration& file, std::string_view target);

// Keys and maintenance.
[[nodiscard]] int32_t buildFile(FileDeclaration& file);
[[nodiscard]] int32_t buildKey(KeyDeclaration& key);
[[nodiscard]] int32_t buildDynamicIndex(KeyDeclaration& index, std::string_view components);
[[nodiscard]] int32_t buildDynamicIndex(KeyDeclaration& index, std::string_view components, std::string_view filter);
[[nodiscard]] int32_t packFile(FileDeclaration& file);
[[nodiscard]] int32_t emptyFile(FileDeclaration& file);

// Writing records from the record buffer.
[[nodiscard]] int32_t addRecord(FileDeclaration& file);
[[nodiscard]] int32_t addRecord(FileDeclaration& file, uint32_t length);
[[nodiscard]] int32_t appendRecord(FileDeclaration& file);
[[nodiscard]] int32_t appendRecord(FileDeclaration& file, uint32_t length);
[[nodiscard]] int32_t putRecord(FileDeclaration& file);
[[nodiscard]] int32_t putRecordAt(FileDeclaration& file, uint32_t pointer);
[[nodiscard]] int32_t putRecordAt(FileDeclaration& file, uint32_t pointer, uint32_t length);
[[nodiscard]] int32_t deleteRecord(FileDeclaration& file);

// Reading into the record buffer.
[[nodiscard]] int32_t getByKey(FileDeclaration& file, KeyDeclaration& key);  // the key's value now in the buffer
[[nodiscard]] int32_t getByPointer(FileDeclaration& file, uint32_t pointer);
[[nodiscard]] int32_t getByPointer(FileDeclaration& file, uint32_t pointer, uint32_t length);
[[nodiscard]] int32_t getByKeyPointer(KeyDeclaration& key, uint32_t pointer);
[[nodiscard]] int32_t regetFile(FileDeclaration& file, std::string_view position);
[[nodiscard]] int32_t regetKey(KeyDeclaration& key, std::string_view position);

// Sequences.
[[nodiscard]] int32_t setFile(FileDeclaration& file);
[[nodiscard]] int32_t setFileByKey(FileDeclaration& file, KeyDeclaration& key);
[[nodiscard]] int32_t setKey(KeyDeclaration& key);
[[nodiscard]] int32_t setKeyFromBuffer(KeyDeclaration& key);  // SET(key, key): start at the buffer's value
[[nodiscard]] int32_t setFilePointer(FileDeclaration& file, uint32_t pointer);
[[nodiscard]] int32_t setKeyPointer(KeyDeclaration& key, uint32_t pointer);
[[nodiscard]] int32_t setKeyFromBufferPointer(KeyDeclaration& key, uint32_t pointer);
[[nodiscard]] int32_t resetFile(FileDeclaration& file, std::string_view position);
[[nodiscard]] int32_t resetKey(KeyDeclaration& key, std::string_view position);
[[nodiscard]] int32_t nextRecord(FileDeclaration& file);
[[nodiscard]] int32_t previousRecord(FileDeclaration& file);
[[nodiscard]] int32_t skipRecords(FileDeclaration& file, int32_t count);
// 1 at the end (beginning) of the sequence, else 0; 1 also when the statement fails.
[[nodiscard]] int32_t endOfFile(FileDeclaration& file);
[[nodiscard]] int32_t beginningOfFile(FileDeclaration& file);

// Asking about the current record and the file.
[[nodiscard]] int32_t positionOf(FileDeclaration& file, std::string& position);
[[nodiscard]] int32_t positionOf(KeyDeclaration& key, std::string& position);
[[nodiscard]] int32_t pointerOf(FileDeclaration& file, uint32_t& pointer);
[[nodiscard]] int32_t pointerOf(KeyDeclaration& key, uint32_t& pointer);
[[nodiscard]] int32_t recordsOf(FileDeclaration& file, int64_t& count);
[[nodiscard]] int32_t recordsOf(KeyDeclaration& key, int64_t& count);
[[nodiscard]] int32_t bytesOf(FileDeclaration& file, int64_t& size);
[[nodiscard]] int32_t nameOf(FileDeclaration& file, std::string& name);
// 1 when the record buffer would create a duplicate key (in any key, or in `key`), else 0.
[[nodiscard]] int32_t duplicateOf(FileDeclaration& file, int64_t& duplicate);
[[nodiscard]] int32_t duplicateOf(KeyDeclaration& key, int64_t& duplicate);
// 1 when the file holds more than `limit` records.
[[nodiscard]] int32_t countRecords(FileDeclaration& file, int32_t limit, int64_t& more);

// Holding, watching and locking.
[[nodiscard]] int32_t holdRecord(FileDeclaration& file);
[[nodiscard]] int32_t holdRecord(FileDeclaration& file, int32_t seconds);
[[nodiscard]] int32_t releaseRecord(FileDeclaration& file);
[[nodiscard]] int32_t watchRecord(FileDeclaration& file);
[[nodiscard]] int32_t lockFile(FileDeclaration& file);
[[nodiscard]] int32_t lockFile(FileDeclaration& file, int32_t seconds);
[[nodiscard]] int32_t unlockFile(FileDeclaration& file);

// Buffering.
[[nodiscard]] int32_t streamFile(FileDeclaration& file);
[[nodiscard]] int32_t flushFile(FileDeclaration& file);
[[nodiscard]] int32_t bufferFile(FileDeclaration& file, int32_t a, int32_t b, int32_t c, int32_t d);
[[nodiscard]] int32_t noMemo(FileDeclaration& file);

// Clears the record buffer: 0 blanks, 1 highest values, -1 lowest values.
[[nodiscard]] int32_t clearRecord(FileDeclaration& file, int32_t fill = 0);

// Driver commands and properties. Property answers are texts.
[[nodiscard]] int32_t sendCommand(FileDeclaration& file, std::string_view command, std::string& answer);
[[nodiscard]] int32_t getProperty(FileDeclaration& file, int32_t property, int32_t index, std::string& value);
[[nodiscard]] int32_t setProperty(FileDeclaration& file, int32_t property, int32_t index, std::string_view value);
[[nodiscard]] int32_t getKeyProperty(KeyDeclaration& key, int32_t property, int32_t index, std::string& value);
[[nodiscard]] int32_t setKeyProperty(KeyDeclaration& key, int32_t property, int32_t index, std::string_view value);

// Transactions: see transactions.h (logout, commit, rollback).

}  // namespace qv::store
