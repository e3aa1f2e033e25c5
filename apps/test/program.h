#pragma once
// Process start and end of the program, in this order:
//   1. the runtime and the static data (drivers, the dictionary's declarations with their
//      record buffers blank, the locale with the environment file beside the program, the
//      window resources, the global variables cleared);
//   2. appErrors, appSettings on "test.INI", the TEST pair and then the PLI pair of
//      handlers;
//   3. Main, until its frame closes;
//   4. the tear-down in reverse: appSettings, testRelations, pliRelations, appErrors.

#include <functional>

namespace qv::testapp {

// Step 1. Returns 0, or the file layer's error when the dictionary cannot be declared.
int initializeRuntime();
// Step 2.
void setUpApplication();
// Step 4.
void tearDownApplication();

// Steps 2 to 4 around `mainProcedure`, on the thread that runs Main; returns the exit
// code (0). A fatal message ends the process earlier with its own non-zero code. Step 1
// comes before, while the process has one thread (the locale is read-only after).
int runBody(const std::function<void()>& mainProcedure);

}  // namespace qv::testapp
