// The scripted sessions of `test` on the headless back end.
#include "tests/e2e/test_program/headless_program.h"
#include "tests/e2e/test_program/session_cases.h"

namespace qv::testapp::e2e {
namespace {

using Session = sessions::SessionOn<HeadlessScreen>;
QV_TEST_PROGRAM_SESSIONS(Session)

}  // namespace
}  // namespace qv::testapp::e2e
