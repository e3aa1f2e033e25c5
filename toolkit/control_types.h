// Control types (property kPropType) and standard actions.
#pragma once

namespace qv::tk {

enum ControlType : int {
  kTypeNone = 0,
  kTypeString = 1,      // a text that cannot be edited
  kTypeText = 2,        // a multi-line text
  kTypeImage = 3,
  kTypeRegion = 4,
  kTypeBox = 5,         // a rectangle with frame and fill colours
  kTypeLine = 6,
  kTypeEntry = 8,
  kTypeButton = 9,
  kTypePrompt = 10,
  kTypeOption = 11,
  kTypeCheck = 12,
  kTypeGroup = 13,
  kTypeList = 14,
  kTypeCombo = 15,
  kTypeSpin = 16,
  kTypeMenu = 19,
  kTypeMenuItem = 20,
  kTypeRadio = 21,
  kTypeDropCombo = 34,
  kTypeProgress = 35,
  kTypeSheet = 37,
  kTypeTab = 38,
  kTypeToolbar = 39,
};

// Controls that take input and so get Accepted in an accept-all pass.
bool takesInput(int type);

enum StandardAction : int {
  kStdNone = 0,
  kStdTile = 2,
  kStdCascade = 3,
  kStdArrange = 4,
  kStdHelpContents = 5,
  kStdHelpOnHelp = 6,
  kStdHelpSearch = 7,
  kStdHelp = 8,  // the window's help topic
  kStdCut = 10,
  kStdCopy = 11,
  kStdPaste = 12,
  kStdClose = 15,
  kStdPrintSetup = 16,
};

}  // namespace qv::tk
