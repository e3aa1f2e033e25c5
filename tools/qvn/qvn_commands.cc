/*
 * Runs one qvn command line: the first argument picks the command, and the matching command
 * function gets the others together with the context. Its return value is passed on unchanged as
 * the exit status. Output goes through the context's two functions, so nothing here writes to the
 * process's own streams or ends the process.
 */
#include "tools/qvn/qvn_commands.h"

#include "tools/qvn/qvn_support.h"

namespace qv::qvn {
namespace {

// Printed on request, after an unknown command and when no command is given, so a new command
// needs a line here as well as a branch in runQvn.
constexpr const char* kHelp =
    "usage: qvn COMMAND ARGUMENTS\n"
    "Commands for data files of the QUORVANE driver:\n"
    "  info FILE                          header, tables, keys, memos and pages\n"
    "  check FILE                         verify the whole file (exit 0 sound, 1 unsound, 2 cannot open)\n"
    "  schema FILE[\\!TABLE]               the table's declaration\n"
    "  create FILE[\\!TABLE] DECLFILE      create a table from a declaration (as schema prints it)\n"
    "  dump FILE[\\!TABLE] [--key LABEL] [--tsv]\n"
    "                                     the rows as CSV with a header row of labels\n"
    "  import FILE[\\!TABLE] CSVFILE [--tsv]\n"
    "                                     add the rows of a CSV file in one transaction\n"
    "  rebuild FILE                       build every key of every table\n"
    "A file name without an extension gets \".QVN\"; a table name follows \"\\!\"\n"
    "(\"UNNAMED\" when none is given). The owner password of an enciphered file is\n"
    "read from the environment variable QVN_OWNER, never from the command line.\n"
    "Exit status: 0 success, 1 failure, 2 usage error or the file cannot be opened.\n"
    "\"qvn COMMAND --help\" describes one command; \"qvn --version\" names this version.\n";

}  // namespace

int runQvn(const std::vector<std::string>& args, Context& context) {
  // Must come before args[0] is read. Help nobody asked for goes to err with status 2, while "qvn
  // help" writes the same text to out with 0.
  if (args.empty()) {
    context.err(kHelp);
    return kExitUsage;
  }
  const std::string& command = args[0];
  // The command's name is dropped: for "dump data.qvn --tsv", commandDump gets the last two words.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    context.out(kHelp);
    return kExitOk;
  }
  if (command == "--version" || command == "version") {
    context.out(std::string("qvn ") + QV_VERSION + "\n");
    return kExitOk;
  }
  if (command == "info") return commandInfo(rest, context);
  if (command == "check") return commandCheck(rest, context);
  if (command == "schema") return commandSchema(rest, context);
  if (command == "create") return commandCreate(rest, context);
  if (command == "dump") return commandDump(rest, context);
  if (command == "import") return commandImport(rest, context);
  if (command == "rebuild") return commandRebuild(rest, context);
  context.err("qvn: unknown command \"" + command + "\"\n" + kHelp);
  return kExitUsage;
}

}  // namespace qv::qvn
