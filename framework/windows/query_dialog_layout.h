#pragma once
// The windows of the query dialog: their module, control numbers and geometry.

#include <cstddef>

namespace qv::framework::query_dialog {

inline constexpr const char* kModule = "qv$QUERY";
inline constexpr const char* kConditionsWindow = "QBE";
inline constexpr const char* kNameWindow = "QBENAME";

// Rows the dialog offers at most; further rows keep their conditions.
inline constexpr size_t kMaxRows = 16;

// Per row r (from 0): the row's controls are kRowBase + r * kRowStep + one of these.
inline constexpr int kRowBase = 10;
inline constexpr int kRowStep = 5;
inline constexpr int kTitle = 0;
inline constexpr int kOperator = 1;
inline constexpr int kMiddle = 2;
inline constexpr int kLow = 3;
inline constexpr int kHigh = 4;

inline constexpr int rowControl(size_t row, int part) { return kRowBase + static_cast<int>(row) * kRowStep + part; }

inline constexpr int kOkButton = 200;
inline constexpr int kCancelButton = 201;
inline constexpr int kClearButton = 202;
inline constexpr int kSaveButton = 203;

// The name window.
inline constexpr int kNameEntry = 2;
inline constexpr int kNameOk = 3;
inline constexpr int kNameCancel = 4;

// Geometry in dialog units.
inline constexpr int kWidth = 414;
inline constexpr int kFirstRowY = 20;
inline constexpr int kRowHeight = 16;
inline constexpr int kButtonY = 8;  // below the last row
inline constexpr int kButtonHeight = 14;

inline constexpr int heightFor(size_t rows) {
  return kFirstRowY + static_cast<int>(rows) * kRowHeight + kButtonY + kButtonHeight + 8;
}

// Registers the module of both windows (once per process; later calls do nothing).
void registerWindows();

}  // namespace qv::framework::query_dialog
