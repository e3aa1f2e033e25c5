#pragma once
// File, field and key properties that every driver answers the same way.
//
// A driver's perform() hands GET_PROPERTY, SET_PROPERTY, GETPROPERTYkey and SETPROPERTYkey to
// answerCommonProperty first and answers only what it leaves (the current key, BUILD progress,
// the file size, blob properties, its own settings). File properties have index 0; with an
// index n > 0 the field properties of field n are answered instead (7312h, 7316h, 7317h, 7322h,
// 7323h, 7324h, 7C01h, 7CB9h), and 7C6Bh names key n.

#include <cstdint>

#include "store/declarations.h"
#include "store/driver.h"

namespace qv::store {

enum PropertyNumber : int32_t {
  PropCurrentKey = 0x7300,
  PropLogoutList = 0x7301,
  PropTraceLine = 0x7302,
  PropTraceFile = 0x7303,
  PropWatched = 0x7304,
  PropHeld = 0x7305,
  PropBuilding = 0x7306,
  PropBuildProgress = 0x7307,
  PropDriverName = 0x730D,
  PropKeyCount = 0x730F,
  PropBlobCount = 0x7310,
  PropMemoCount = 0x7311,
  PropFieldCount = 0x7312,  // with a field index: members of a group (1 for other fields)
  PropEncrypt = 0x7313,
  PropDriverOptions = 0x7314,
  PropOwnerPassword = 0x7315,
  PropName = 0x7316,        // file name; with a field index the field's NAME; for keys the NAME
  PropLabel = 0x7317,       // field or key label
  PropOem = 0x7318,
  PropReclaim = 0x7319,
  PropComponentCount = 0x731A,
  PropKeyDup = 0x731B,
  PropKeyOpt = 0x731C,
  PropKeyNoCase = 0x731D,
  PropKeyPrimary = 0x731E,
  PropComponentField = 0x731F,
  PropComponentAscends = 0x7320,
  PropFieldPlaces = 0x7322,
  PropFieldElements = 0x7323,
  PropFieldOver = 0x7324,
  PropDetails = 0x7329,
  PropFileSize = 0x7347,
  PropImplements = 0x7348,
  PropStoresType = 0x7349,
  PropTypeName = 0x7C01,    // field type name; for keys "INDEX" or "KEY"
  PropKeyOfFile = 0x7C6B,
  PropThread = 0x7C95,
  PropBlobHandle = 0x7C96,
  PropBlobTouched = 0x7C9B,
  PropSize = 0x7CB9,
  PropCreate = 0x7CC6,
};

// Answers or sets a common property. Returns true when it handled the property; `result` then
// holds 0 or the error (37 for 7301h on a closed file). Leaves other properties to the driver.
bool answerCommonProperty(DriverOperation op, Driver& driver, FileDeclaration& file, DriverState& state,
                          OperationArgs& args, int32_t& result);

// A property value text as an integer (optional sign and decimal digits; anything else is 0).
int64_t propertyInteger(const std::string& text);

}  // namespace qv::store
