/*
 * Answers the text commands a program sends to the driver, handles the properties that belong to
 * this driver, and fills record and memo buffers for CLEAR. sendCommand tests its text against one
 * form after another and returns at the first match; table names come from a walk over the file's
 * name records, which a closed table's file is opened for. driverProperty reads and changes fields
 * of TableState that the build code uses too, so a value asked for from a build's event reflects
 * the running build. Name queues are kept in one process-wide map under queuesMutex. Commands on
 * an open table rely on the caller holding the file's operation mutex, while the file size
 * property takes it itself.
 */
#include "store/quorvane/driver_commands.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "store/error_state.h"
#include "store/field_text.h"
#include "store/file_layer.h"
#include "store/properties.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/quorvane/driver_table_files.h"
#include "store/quorvane/file_registry.h"
#include "store/quorvane/store_errors.h"
#include "store/quorvane/index_build.h"
#include "store/quorvane/record_ops.h"
#include "store/quorvane/transaction_control.h"
#include "store/state_word.h"

namespace qv::quorvane {
namespace {


// The cast matters: std::toupper is undefined for a negative char, which bytes above 7Fh can be.
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only the text is raised to upper case, so the prefix must be passed in upper case already. A
// text shorter than the prefix simply compares unequal.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  return upper(text.substr(0, std::strlen(prefix))) == prefix;
}

// Guards every access to the map below. The map is allocated once and not destroyed, so it stays
// usable while other static objects are torn down at exit.
std::mutex queuesMutex;
std::map<int64_t, std::function<void(const std::string&)>>& nameQueues() {
  static auto* queues = new std::map<int64_t, std::function<void(const std::string&)>>();
  return *queues;
}

// Table names of the file in order, after `after` (all for an empty text).
StoreStatus tableNamesAfter(QuorvaneFile* f, const std::string& after, bool onlyFirst, std::vector<std::string>* out) {
  // A name record's key is the kind byte followed by the name. Starting from the bare kind byte
  // therefore stands before the first name, and starting from kind plus `after` stands at that
  // name; `after` need not exist.
  std::string at = std::string(1, char(kTableNameKind)) + after;
  for (;;) {
    Record r;
    bool found = false;
    StoreStatus s = f->findNext(view(at), &r, &found);
    if (!s.isOk()) return s;
    // The first key of another kind marks the end of the names, and is not an error.
    if (!found || r.bytes.empty() || r.bytes[0] != kTableNameKind) return s;
    // The found key becomes the next starting point, kind byte included, so the loop ends only
    // because findNext moves strictly past it.
    at.assign(reinterpret_cast<const char*>(r.bytes.data()), r.keyLength);
    out->push_back(at.substr(1));
    if (onlyFirst) return s;
  }
}

// Every table name of the closed table's file, opened read-only for the purpose.
int32_t tableNamesOfClosedFile(TableState& t, std::vector<std::string>* names) {
  std::string path, table;
  int32_t r = resolveTableName(t.name, &path, &table);
  if (r != 0) return r;
  QuorvaneFile* f = nullptr;
  StoreStatus s = openShared(path, 0x40, t.ownerPassword, &f);
  if (!s.isOk()) return openFileError(s);
  SharedFileLocks* locks = SharedFileLocks::attach(f);
  {
    std::unique_lock<std::mutex> lock(f->operationMutex());
    locks->waitTurn(lock);
    s = tableNamesAfter(f, "", false, names);
    // Inside a transaction of this thread the file must stay held until that transaction ends, so
    // it is released only outside one. A failed release is reported only when the walk itself
    // succeeded.
    if (!inThreadTransaction(f)) {
      const StoreStatus released = f->releaseFile();
      if (s.isOk()) s = released;
    }
  }
  // Runs after the block above has given up the operation mutex. The file is closed whatever the
  // walk returned, and the earliest error is the one reported.
  const StoreStatus closed = SharedFileLocks::detachAndClose(locks, f);
  if (s.isOk()) s = closed;
  return reportStoreStatus(s, nullptr);
}

// "FLAGS" answers the stored 32-bit word in decimal; "FLAGS=n" answers the old word and then
// stores n. The caller's commit policy ends the update begun here, on the error returns as well.
int32_t flagsCommand(TableState& t, const std::string& command, std::string* answer) {
  if (!t.open()) return store::ErrFileNotOpen;
  const size_t eq = command.find('=');
  // A change rewrites the whole statistics record, row count included: it is read
  // under the update byte, so that no other writer's count is lost.
  StoreStatus s = eq != std::string::npos ? t.qfile->beginUpdate() : StoreStatus::ok();
  if (!s.isOk()) return statusResult(t, s);
  Record r;
  bool found = false;
  s = t.qfile->findExact(view(rowStatisticsKey(t.number)), &r, &found);
  if (!s.isOk()) return statusResult(t, s);
  if (!found || r.data().size() < 8) return statusResult(t, StoreStatus::corruption(kStatisticsMissing));
  // The word occupies bytes 4 to 7 of the record's data, which is why at least 8 bytes were
  // required above. It is little-endian: 258 is stored as 02 01 00 00.
  uint8_t* word = r.bytes.data() + r.keyLength + 4;
  const uint32_t old = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
  *answer = std::to_string(old);
  if (eq == std::string::npos) return 0;
  const uint32_t value = uint32_t(store::propertyInteger(command.substr(eq + 1)));
  for (int i = 0; i < 4; ++i) word[i] = uint8_t(value >> (8 * i));
  return statusResult(t, t.qfile->replace(r));
}

}  // namespace

// Registering a number again replaces its earlier callback.
void registerNameQueue(int64_t number, std::function<void(const std::string&)> add) {
  std::lock_guard<std::mutex> lock(queuesMutex);
  nameQueues()[number] = std::move(add);
}

void unregisterNameQueue(int64_t number) {
  std::lock_guard<std::mutex> lock(queuesMutex);
  nameQueues().erase(number);
}

int32_t sendCommand(TableState& t, const std::string& command, std::string* answer) {
  answer->clear();
  if (command == "REGISTER") {
    *answer = "1";
    return 0;
  }
  // This test looks for TCF anywhere in the command, in upper case only, and comes before the
  // prefix tests, so a later command whose text contains it ends up here. Without "=" the current
  // value is only answered.
  if (command.find("TCF") != std::string::npos) {
    const size_t eq = command.find('=', command.find("TCF"));
    if (eq != std::string::npos) setControlFileForAll(command.substr(eq + 1));
    *answer = controlFileForAll();
    return 0;
  }
  if (startsWithNoCase(command, "FULLBUILD")) {
    fullBuildCommand(command, &t.fullBuild, answer);
    // The index code works from t.keys, so the setting has to be kept equal in both places.
    t.keys.fullBuild = t.fullBuild;
    return 0;
  }
  if (startsWithNoCase(command, "FLAGS")) return flagsCommand(t, command, answer);
  const size_t pnm = command.find("PNM=");
  if (pnm != std::string::npos) {
    if (!t.open()) return store::ErrFileNotOpen;
    std::vector<std::string> names;
    // Only the first name after the given one is fetched. A program lists all names by sending
    // each answer back: "PNM=" gives the first, and an empty answer without an error means there
    // are no more.
    const int32_t r = statusResult(t, tableNamesAfter(t.qfile, store::upperNoSpaces(command.substr(pnm + 4)), true, &names));
    if (r == 0 && !names.empty()) *answer = names.front();
    return r;
  }
  const size_t pnmq = command.find("PNMQ=");
  if (pnmq != std::string::npos && store::classicFlavour()) {
    std::function<void(const std::string&)> add;
    {
      std::lock_guard<std::mutex> lock(queuesMutex);
      auto it = nameQueues().find(store::propertyInteger(command.substr(pnmq + 5)));
      if (it == nameQueues().end()) return 0;  // not a queue this program registered
      // Copying the callback lets it run after queuesMutex is released, so it may register or
      // unregister a queue itself without deadlocking.
      add = it->second;
    }
    std::vector<std::string> names;
    const int32_t r = t.open() ? statusResult(t, tableNamesAfter(t.qfile, "", false, &names))
                               : tableNamesOfClosedFile(t, &names);
    // Names collected before a failure are still delivered, along with the error.
    for (const std::string& n : names) add(n);
    return r;
  }
  // "Recover=", "QUICKSCAN=" and anything else: accepted and ignored.
  return 0;
}

// Returning false passes the request on to the caller's next handler. That covers setting a
// property that can only be read, such as the build progress.
bool driverProperty(store::DriverOperation op, TableState& t, store::OperationArgs& args, int32_t* result) {
  using store::DriverOperation;
  const bool get = op == DriverOperation::GetProperty || op == DriverOperation::GetPropertyKey;
  const bool set = op == DriverOperation::SetProperty || op == DriverOperation::SetPropertyKey;
  *result = 0;
  switch (args.property) {
    case kPropFullBuild:
      if (get) args.resultText = t.fullBuild ? "1" : "";
      if (set) t.fullBuild = store::propertyInteger(args.text) != 0 || upper(args.text) == "ON";
      t.keys.fullBuild = t.fullBuild;
      return get || set;
    case store::PropBuilding:
      if (get) args.resultText = (t.stateWord & store::StateBuilding) ? "1" : "";
      if (set) {
        // Non-zero toggles asynchronous building and sets how often it reports
        // progress (a larger number, more often); 0 switches it off.
        const int64_t n = store::propertyInteger(args.text);
        if (n == 0) {
          t.stateWord &= ~uint32_t(store::StateAsync);
        } else {
          t.stateWord ^= uint32_t(store::StateAsync);
          // The step runs from 100 for n = 1 or a negative n down to 1 for n = 100 or more; n = 60
          // gives 41.
          t.buildProgressStep = int(101 - std::min<int64_t>(n < 0 ? 1 : n, 100));
        }
      }
      return get || set;
    case store::PropBuildProgress:
      if (get) args.resultText = std::to_string(t.buildProgress);
      return get;
    case store::PropWatched:
      if (get) args.resultText = t.watched ? "1" : "";
      return get;
    case store::PropHeld:
      if (get) args.resultText = t.heldNumber != 0 ? "1" : "";
      return get;
    case store::PropCurrentKey:
      if (get) {
        const bool keyOrder = t.mode != PositionMode::kNone && t.mode != PositionMode::kContinueFile &&
                              t.mode != PositionMode::kFileStart && t.mode != PositionMode::kFilePointer &&
                              t.mode != PositionMode::kFileAtKeyValue;
        // During a build the key being built is answered instead of the reading position. Both are
        // counted from 1, and 0 means record order or no position.
        if ((t.stateWord & store::StateBuilding) != 0 && t.buildingKey >= 0) {
          args.resultText = std::to_string(t.buildingKey + 1);
        } else {
          args.resultText = keyOrder ? std::to_string(t.positionKeyNumber + 1) : "0";
        }
      }
      return get;
    case store::PropFileSize:
      if (get) {
        uint64_t size = 0;
        if (t.open() && (t.stateWord & store::StateBuilding) != 0) {
          // Asked from a build's event: this thread holds the file. An unreadable size reads as 0.
          if (!t.qfile->physicalSize(&size).isOk()) size = 0;
        } else if (t.open()) {
          // Property requests arrive without the operation mutex, so it is taken here. The
          // building branch above must not do so: the mutex is not recursive and the build's
          // thread already owns it.
          std::lock_guard<std::mutex> lock(t.qfile->operationMutex());
          if (!t.qfile->physicalSize(&size).isOk()) size = 0;
        }
        args.resultText = std::to_string(size);
      }
      return get;
    default:
      return false;
  }
}

void clearRecord(TableState& t, int32_t fill) {
  store::FileDeclaration& f = *t.file;
  if (f.recordBuffer != nullptr && f.fields != nullptr) {
    const uint8_t high = fill > 0 ? 0xFF : 0x00;
    for (uint16_t i = 1; i < f.fieldCount; ++i) {
      const store::FieldDeclaration& d = f.fields[i];
      // A group has no fill of its own; the fields in it are filled under their own declarations.
      if (d.typeCode == store::TypeGroup) continue;
      uint32_t count = 1;
      // An extent of 0 counts as 1, so extents 3 and 0 give 3 elements.
      for (int x = 0; x < d.dimensionCount && x < store::kMaxDimensions; ++x) count *= d.extents[x] ? d.extents[x] : 1;
      const uint32_t size = d.size * count;
      if (d.offset + size > f.recordLength) continue;
      uint8_t* p = f.recordBuffer + d.offset;
      if (fill == 0) {
        std::memset(p, d.typeCode == store::TypeString ? ' ' : 0, size);
        continue;
      }
      std::memset(p, high, size);
      // Signed little-endian integers: the sign byte decides the extreme.
      const bool signedInteger = d.typeCode == store::TypeShort || d.typeCode == store::TypeLong;
      if (signedInteger) {
        // Applied to each array element. A two-byte integer becomes FF 7F (32767) for the highest
        // value and 00 80 (-32768) for the lowest.
        for (uint32_t e = 0; e < count; ++e) p[e * d.size + d.size - 1] = fill > 0 ? 0x7F : 0x80;
      }
    }
  }
  for (size_t m = 0; m < t.memos.size() && m < f.memoCount; ++m) {
    MemoState& memo = t.memos[m];
    // Blob contents are emptied by fill 0 only; the highest and lowest fills leave them as they
    // are.
    if (memo.blob) {
      if (fill == 0) memo.blobContents.clear();
      continue;
    }
    char* buffer = f.memos[m].buffer;
    if (buffer == nullptr) continue;
    // A blank is a zero byte in a binary memo and a space in a text memo; the other two fills make
    // no such difference.
    const int byte = fill > 0 ? 0xFF : fill < 0 ? 0 : (memo.binary ? 0 : ' ');
    std::memset(buffer, byte, memo.size);
  }
}

}  // namespace qv::quorvane
