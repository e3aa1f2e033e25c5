// qvn schema and qvn create.
#include "platform/env.h"
#include "runtime/values/environment_file.h"
#include "store/file_statements.h"
#include "tools/qvn/qvn_support.h"

namespace qv::qvn {
namespace {

constexpr const char* kSchemaUsage = "qvn schema FILE[\\!TABLE]";
constexpr const char* kSchemaHelp =
    "usage: qvn schema FILE[\\!TABLE]\n"
    "Prints the table's declaration in the text form of declarations:\n"
    "  LABEL  FILE,DRIVER('QUORVANE'),CREATE   then keys, memos, RECORD, fields, END.\n"
    "A table that keeps its text in the OEM code page says so with \",OEM\".\n"
    "\"qvn create\" reads the same form back.\n";

constexpr const char* kCreateUsage = "qvn create FILE[\\!TABLE] DECLFILE [--replace] [--env ENVFILE]";
constexpr const char* kCreateHelp =
    "usage: qvn create FILE[\\!TABLE] DECLFILE [--replace] [--env ENVFILE]\n"
    "Creates the table from a declaration in the form \"qvn schema\" prints. The\n"
    "file is created when missing; other tables of the file are left alone. An\n"
    "existing table of that name is replaced (all its rows lost) only with\n"
    "--replace. The file is enciphered under QVN_OWNER when that is set.\n"
    "--env reads a program's environment file first (KEY=value lines such as\n"
    "VELCOLSEQ=WINDOWS), so that the table's keys sort as that program's files do:\n"
    "a table keeps the collation it was created under.\n";

}  // namespace

// Reads the stored definition straight from the file and turns it back into text; the table is
// never declared to the driver or opened through it. A missing file or table gives kExitUsage, a
// definition that cannot be decoded gives kExitFailed.
int commandSchema(const std::vector<std::string>& args, Context& context) {
  if (wantsHelp(args, kSchemaHelp, context)) return kExitOk;
  if (args.size() != 1) return usageError("schema", "expected one FILE[\\!TABLE]", kSchemaUsage, context);
  Target target;
  std::string error;
  if (!parseTarget(args[0], &target, &error)) return usageError("schema", error, kSchemaUsage, context);
  StoredFile file;
  if (!readStoredFile(target.path, context.ownerPassword, &file, &error)) return fail("schema", error, kExitUsage, context);
  const StoredTable* table = findTable(file, target.table);
  if (table == nullptr) return fail("schema", noSuchTable(file, target), kExitUsage, context);
  if (!table->definitionRead) return fail("schema", "the definition does not read; run qvn check", kExitFailed, context);
  // The stored layout holds no label for the FILE line, so tableLabel derives it from the prefix
  // of the field names. The OEM flag is passed separately because it comes from the collation
  // record and not from the layout.
  auto declaration = declarationFromLayout(table->layout, tableLabel(*table), table->oem);
  context.out(declarationText(*declaration));
  return kExitOk;
}

// Everything that can be refused is checked before createFile runs: arguments, declaration text,
// environment file, the password of an existing file and the presence of the table. A failure up
// to there leaves the data file as it was.
int commandCreate(const std::vector<std::string>& args, Context& context) {
  if (wantsHelp(args, kCreateHelp, context)) return kExitOk;
  std::vector<std::string> plain;
  bool replace = false;
  std::string environment;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--replace") {
      replace = true;
    } else if (args[i] == "--env") {
      // The file name is the next argument, so --env in last place has none. The increment below
      // steps over that name, which would otherwise be counted as a plain argument.
      if (i + 1 == args.size()) return usageError("create", "--env needs an environment file", kCreateUsage, context);
      environment = args[++i];
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2) return usageError("create", "expected FILE[\\!TABLE] and DECLFILE", kCreateUsage, context);
  Target target;
  std::string error, text;
  if (!parseTarget(plain[0], &target, &error)) return usageError("create", error, kCreateUsage, context);
  if (!readWholeFile(plain[1], &text, &error)) return fail("create", error, kExitUsage, context);
  std::unique_ptr<TableDeclaration> declaration;
  if (!parseDeclarationText(text, &declaration, &error)) return fail("create", plain[1] + ": " + error, kExitFailed, context);
  // This has to come before createFile, because a table keeps the collation in force when it is
  // created. The settings apply to the whole process and are not put back afterwards.
  if (!environment.empty() && loadEnvironment(environment) != 0) {
    return fail("create", environment + ": the environment file cannot be read", kExitUsage, context);
  }
  // For a file that does not exist there is nothing to protect, and --replace makes no difference.
  if (platform::Env::current().fileExists(target.path)) {
    StoredFile file;
    uint64_t size = 0;
    if (platform::Env::current().fileSize(target.path, &size) != platform::os_error::kOk) size = 1;  // read it to tell
    // A file of zero bytes is not read: `file` stays without tables and creation goes on. Any
    // other file must open under the current owner password, so a file that is not a data file, or
    // is enciphered differently, stops the command here even with --replace.
    if (size > 0 && !readStoredFile(target.path, context.ownerPassword, &file, &error)) {
      return fail("create", error, kExitUsage, context);
    }
    if (findTable(file, target.table) != nullptr && !replace) {
      return fail("create", "table " + target.table + " exists in " + target.path + "; --replace replaces it",
                  kExitFailed, context);
    }
  }
  // Set here whatever the text said, since the declaration is about to be used for creating.
  declaration->file.attributes |= store::AttributeCreate;
  if (declareForDriver(*declaration, target.declaredName, context.ownerPassword) != 0) {
    return fail("create", "the QUORVANE driver is not available", kExitFailed, context);
  }
  const int32_t result = store::createFile(declaration->file);
  // The description is taken before closeAndForget, because closing is another file operation and
  // may replace the last error.
  const std::string description = result != 0 ? lastErrorDescription() : std::string();
  // Runs after success and failure alike, while the declaration that the driver state belongs to
  // still exists.
  closeAndForget(declaration->file);
  if (result != 0) return fail("create", "cannot create table " + target.table + ": " + description, kExitFailed, context);
  context.out("created " + target.table + " in " + target.path + "\n");
  return kExitOk;
}

}  // namespace qv::qvn
