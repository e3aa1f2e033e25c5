#pragma once
// The hand-over variables every window procedure shares. They belong to the program,
// which binds them once at start-up; the framework only refers to them. A procedure
// copies the pending request at set-up and clears both, and the caller reads the last
// response right after the call, on the same thread.

#include <cstdint>

namespace qv::framework {

// Request codes.
enum RequestCode : uint8_t {
  RequestNone = 0,
  RequestInsert = 1,
  RequestChange = 2,
  RequestDelete = 3,
  RequestSelect = 4,
};

// Response codes.
enum ResponseCode : uint8_t {
  ResponseNone = 0,
  ResponseCompleted = 1,
  ResponseCancelled = 2,
};

// Binds the program's variables. Until it is called the framework uses variables of its
// own (tests).
void bindProcedureGlobals(uint8_t& pendingRequest, uint8_t& lastResponse, int32_t& navigationRequest);

uint8_t& pendingRequest();
uint8_t& lastResponse();
int32_t& navigationRequest();

}  // namespace qv::framework
