// The qvn command line: one function per command, each returning the exit
// status (0 success; 1 the command failed, or `check` found the file unsound;
// 2 a usage error, or the file cannot be opened) and writing its output
// through the context, so that tests run the commands in-process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::qvn {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;  // also: the file cannot be opened

struct Context {
  // The owner password of enciphered files; the program takes it from the
  // environment variable QVN_OWNER only.
  std::string ownerPassword;
  std::function<void(std::string_view)> out;  // standard output
  std::function<void(std::string_view)> err;  // standard error
};

// args exclude the program name: {"check", "data.qvn"}.
int runQvn(const std::vector<std::string>& args, Context& context);

int commandInfo(const std::vector<std::string>& args, Context& context);
int commandCheck(const std::vector<std::string>& args, Context& context);
int commandSchema(const std::vector<std::string>& args, Context& context);
int commandCreate(const std::vector<std::string>& args, Context& context);
int commandDump(const std::vector<std::string>& args, Context& context);
int commandImport(const std::vector<std::string>& args, Context& context);
int commandRebuild(const std::vector<std::string>& args, Context& context);

}  // namespace qv::qvn
