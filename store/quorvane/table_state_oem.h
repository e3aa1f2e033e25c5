#pragma once
// Text of a table with the OEM attribute: its rows and memos are stored in the
// OEM code page and handed to the program in the ANSI code page.

#include <cstdint>
#include <string>

#include "store/quorvane/table_state.h"

namespace qv::quorvane {

// True when the table stores its text in the OEM code page.
bool storesOem(const TableState& t);

// Converts the STRING, CSTRING and PSTRING fields (not overlays) of a row of the
// table's record length: toStorage ANSI to OEM, fromStorage back.
void rowToStorage(const TableState& t, uint8_t* row);
void rowFromStorage(const TableState& t, uint8_t* row);

// A memo's text (not for BINARY memos).
void memoToStorage(const TableState& t, size_t memo, std::string* text);
void memoFromStorage(const TableState& t, size_t memo, std::string* text);

}  // namespace qv::quorvane
