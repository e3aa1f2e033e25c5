#pragma once
// The declared shape of a data file: FileDeclaration with its keys, memos and record layout.
//
// A program lays its declarations out once (see apps/dictionary/) and names them in every file
// statement. The leading fields keep a fixed order; the fields after `serverFlags` are the file
// layer's own bookkeeping. Drivers read the declarations and never change them, except for the
// slots marked "owned by the driver".

#include <array>
#include <cstdint>

#include "store/declared_text.h"

namespace qv::store {

class Driver;
class DriverState;
struct FileDeclaration;

// Attribute byte of a FileDeclaration. Bits 0 and 6 are handed to the driver and mean nothing here.
enum FileAttribute : uint8_t {
  AttributeEncrypt = 0x02,  // records are enciphered; record-detail tracing needs "ALLOWDETAILS"
  AttributeCreate = 0x04,   // CREATE is allowed and an open may create the missing file
  AttributeReclaim = 0x08,  // carried; the Quorvane driver always reuses space
  AttributeThread = 0x10,   // every thread gets its own instance of the declaration
  AttributeOem = 0x20,      // text is stored in the OEM code page
};

// Flag word of a KeyDeclaration.
enum KeyFlag : uint32_t {
  KeyDup = 0x1,         // duplicates allowed
  KeyOpt = 0x2,         // no entry when every component is blank
  KeyNoCase = 0x4,      // letter case ignored
  KeyBit3 = 0x8,        // carried to the driver unchanged
  KeyPrimary = 0x10,
  KeyIndex = 0x4000,    // declared as INDEX: not kept up to date automatically
};

// Flags byte of a MemoDeclaration.
enum MemoFlag : uint8_t {
  MemoBinary = 0x2,
  MemoBlob = 0x4,  // a blob has no fixed buffer
};

// Access byte of OPEN and SHARE: bits 0-1 access, bits 4-6 sharing.
enum AccessByte : uint8_t {
  AccessReadOnly = 0x00,
  AccessWriteOnly = 0x01,
  AccessReadWrite = 0x02,
  AccessMask = 0x03,
  ShareCompatible = 0x00,  // treated as deny none
  ShareDenyAll = 0x10,
  ShareDenyWrite = 0x20,
  ShareDenyRead = 0x30,
  ShareDenyNone = 0x40,
  ShareMask = 0x70,
};

inline constexpr uint8_t kUsualAccess = AccessReadWrite | ShareDenyNone;  // 42h

// True when the access byte asks for write access (access bits not 0).
constexpr bool accessWrites(uint8_t access) { return (access & AccessMask) != 0; }
// True when the access byte denies others reading or writing (deny all, deny write, deny read).
constexpr bool accessExcludes(uint8_t access) {
  const uint8_t share = access & ShareMask;
  return share == ShareDenyAll || share == ShareDenyWrite || share == ShareDenyRead;
}

inline constexpr int kMaxDimensions = 4;

// One entry of a record's field list. Entry 0 is the record itself (a GROUP); entries 1..n are
// the fields in declaration order, each GROUP followed by its members.
struct FieldDeclaration {
  const char* label = nullptr;    // with prefix, e.g. "TEST:NAME"
  const char* name = nullptr;     // the NAME attribute; null when there is none (then the label)
  uint8_t typeCode = 0;           // storage type code (runtime/values)
  uint32_t offset = 0;            // offset in the record
  uint32_t size = 0;              // size of one element
  uint8_t dimensionCount = 0;
  std::array<uint32_t, kMaxDimensions> extents{};  // element count per dimension
  uint8_t places = 0;             // DECIMAL and PDECIMAL
  const char* picture = nullptr;  // display picture with its "@" (STRING, CSTRING, PSTRING)
  uint8_t level = 0;              // 0 for the record, 1 for its fields, larger inside groups
  uint16_t groupFieldCount = 0;   // GROUP: number of fields it contains (members at all depths)
};

// A declared key or index of a file.
struct KeyDeclaration {
  DeclaredText name{};               // external NAME; none when absent
  DeclaredText label{};              // e.g. "TEST:KEYNAME"
  void* driverKey = nullptr;       // owned by the driver
  uint32_t flags = 0;              // KeyFlag bits
  uint8_t componentCount = 0;      // 0 for a dynamic INDEX whose components come at run time
  const int32_t* components = nullptr;  // +n ascending, -n descending on field n (1-based)
  FileDeclaration* file = nullptr;      // the owning file
};

// A declared MEMO or BLOB of a file.
struct MemoDeclaration {
  DeclaredText name{};               // external NAME; none when absent
  DeclaredText label{};
  char* buffer = nullptr;          // allocated by the driver with its state (size, spaces)
  void* driverMemo = nullptr;      // owned by the driver
  uint8_t flags = 0;               // MemoFlag bits
  uint32_t size = 0;               // declared size of a MEMO
};

// A dynamic index: declared as INDEX without components; BUILD gives its components.
constexpr bool isDynamicIndex(const KeyDeclaration& key) {
  return (key.flags & KeyIndex) != 0 && key.componentCount == 0;
}

// One declared data file.
struct FileDeclaration {
  Driver* driver = nullptr;        // the driver entry; resolved from driverName when null
  DeclaredText name{};               // NAME attribute, or the label when there is none
  DeclaredText driverOptions{};      // second argument of DRIVER; none when absent
  DeclaredText ownerPassword{};      // none when absent
  uint8_t attributes = 0;          // FileAttribute bits
  uint8_t keyCount = 0;
  uint8_t memoCount = 0;           // memos and blobs
  uint32_t recordLength = 0;
  const FieldDeclaration* fields = nullptr;  // record layout, entry 0 is the record
  KeyDeclaration* keys = nullptr;
  MemoDeclaration* memos = nullptr;
  uint8_t* recordBuffer = nullptr;
  DriverState* driverState = nullptr;  // owned by the driver; created on first use
  uint32_t serverFlags = 0;        // bit 0: attached to a database server (never set here)

  // --- the file layer's own bookkeeping ---
  const char* label = nullptr;       // the file's label, e.g. "TEST"
  const char* driverName = nullptr;  // registered driver name, e.g. "QUORVANE"
  uint16_t fieldCount = 0;           // entries in `fields`, entry 0 included
  FileDeclaration* threadOrigin = nullptr;  // set on a per-thread instance: the declared original
  bool declarationTraced = false;    // the declaration has been written to the trace
};

// Index of `key` among its file's keys, or -1 when it does not belong to `file`.
inline int keyNumber(const FileDeclaration& file, const KeyDeclaration* key) {
  if (key == nullptr || file.keys == nullptr || key < file.keys || key >= file.keys + file.keyCount) {
    return -1;
  }
  return static_cast<int>(key - file.keys);
}

}  // namespace qv::store
