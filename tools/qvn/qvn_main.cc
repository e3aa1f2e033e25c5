// The qvn program: the command line for data files of the QUORVANE driver.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tools/qvn/qvn_commands.h"

int main(int argc, char** argv) {
  qv::qvn::Context context;
  // The owner password is read from the environment only: a command line is
  // visible to every user of the machine.
  if (auto owner = qv::platform::environmentVariable("QVN_OWNER")) context.ownerPassword = *owner;
  context.out = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); };
  context.err = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); };
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = qv::qvn::runQvn(args, context);
  std::fflush(stdout);
  return status;
}
