// What the classic procedures need to know of one data file: its declaration and key, its
// name in texts, its fields, and the names of its windows and report. The list, form and
// report procedures of TEST and PLI are the same code over these two tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/declarations.h"

namespace qv::orvik {

struct ClassicField {
  const char* label;   // "TEST:NAME"
  uint32_t offset;
  uint32_t size;
  const char* picture;
};

struct ClassicTable {
  store::FileDeclaration* file;
  store::KeyDeclaration* key;
  const char* name;          // "test": in captions and warnings
  const char* keyName;       // "TEST:Keyname"
  std::vector<ClassicField> fields;
  const char* listWindow;    // structures of the program's module
  const char* formWindow;
  const char* report;
};

// The module that holds every window and report layout of the program.
constexpr const char* kModule = "orvik$ORVIK";

const ClassicTable& testTable();
const ClassicTable& pliTable();

// The field's text in the calling thread's record buffer (trailing blanks kept).
std::string fieldValue(const ClassicTable& table, size_t field);
void setFieldValue(const ClassicTable& table, size_t field, std::string_view text);
// The calling thread's record buffer of the file and its length.
uint8_t* recordBuffer(const ClassicTable& table);
uint32_t recordLength(const ClassicTable& table);

}  // namespace qv::orvik
