/*
 * Hands out references to three shared variables through pointers that start at the framework's
 * own and can be redirected to the program's.
 */
#include "framework/windows/procedure_globals.h"

#include <atomic>

namespace qv::framework {

namespace {

// The framework's own variables, used until the program binds its.
uint8_t g_ownPending = 0;
uint8_t g_ownResponse = 0;
int32_t g_ownNavigation = 0;

std::atomic<uint8_t*> g_pending{&g_ownPending};
std::atomic<uint8_t*> g_response{&g_ownResponse};
std::atomic<int32_t*> g_navigation{&g_ownNavigation};

}  // namespace

// Only addresses are kept, so the variables must outlive every later use; references fetched
// before this call still lead to the old ones.
void bindProcedureGlobals(uint8_t& pending, uint8_t& response, int32_t& navigation) {
  g_pending.store(&pending);
  g_response.store(&response);
  g_navigation.store(&navigation);
}

uint8_t& pendingRequest() { return *g_pending.load(); }
uint8_t& lastResponse() { return *g_response.load(); }
int32_t& navigationRequest() { return *g_navigation.load(); }

}  // namespace qv::framework
