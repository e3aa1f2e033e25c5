/*
 * Holds the steps the commands have in common: messages with their exit status, reading a file
 * whole, describing the last error, and the life of a table declared from its stored definition.
 * DeclaredTable is the centre of the last part: declare reads the file and registers the
 * declaration with the driver, open may follow only after declare has returned 0, and the
 * destructor closes what was declared. The message functions return the exit status they are given
 * or stand for, so a command can print and return in one statement.
 */
#include "tools/qvn/qvn_support.h"

#include "platform/env.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"

namespace qv::qvn {

// The commands call this before they count arguments, so help works with none of the required ones
// present.
bool wantsHelp(const std::vector<std::string>& args, const char* help, Context& context) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      context.out(help);
      return true;
    }
  }
  return false;
}

int usageError(const char* command, const std::string& message, const char* usage, Context& context) {
  context.err(std::string("qvn ") + command + ": " + message + "\n" + "usage: " + usage + "\n");
  return kExitUsage;
}

int fail(const char* command, const std::string& message, int status, Context& context) {
  context.err(std::string("qvn ") + command + ": " + message + "\n");
  return status;
}

// Each step runs only while `err` is still kOk, so the first failure is the one reported. An empty
// file is a success with empty text.
bool readWholeFile(const std::string& path, std::string* out, std::string* error) {
  std::unique_ptr<platform::FileHandle> handle;
  platform::OpenMode mode;
  mode.access = platform::Access::kRead;
  platform::OsError err = platform::Env::current().open(path, mode, &handle);
  uint64_t size = 0;
  if (err == platform::os_error::kOk) err = handle->size(&size);
  if (err == platform::os_error::kOk) {
    out->assign(size, '\0');
    size_t got = 0;
    err = handle->readAt(0, out->data(), out->size(), &got);
    // The buffer was sized from the file's length; this cuts it to the bytes actually read, so a
    // short read leaves no trailing zeros in the text.
    out->resize(got);
  }
  if (err != platform::os_error::kOk) {
    *error = "cannot read " + path + " (operating system error " + std::to_string(err) + ")";
    return false;
  }
  return true;
}

std::string lastErrorDescription() {
  std::string text = store::lastErrorText();
  if (text.empty()) text = store::describeError(store::lastErrorNumber());
  // A file system error says little by itself, so the driver's own code and text are added in
  // brackets when it has set a code. For other errors they are left out.
  if (store::lastErrorNumber() == store::ErrFileSystemError && !store::driverErrorCode().empty()) {
    text += " (" + store::driverErrorCode() + ": " + store::driverErrorText() + ")";
  }
  return text;
}

std::string noSuchTable(const StoredFile& file, const Target& target) {
  std::string names;
  for (const StoredTable& t : file.tables) names += (names.empty() ? "" : ", ") + t.name;
  return "no table " + target.table + " in " + target.path + " (tables: " + (names.empty() ? "none" : names) + ")";
}

std::string tableLabel(const StoredTable& table) {
  std::string prefix;
  for (const quorvane::LayoutField& f : table.layout.fields) {
    const size_t colon = f.name.find(':');
    // One field without a prefix, or with a colon in first place, is enough to fall back to the
    // table name, and so are two different prefixes. Fields A:X and A:Y give "A"; A:X and B:Y give
    // the table name.
    if (colon == std::string::npos || colon == 0) return table.name;
    const std::string p = f.name.substr(0, colon);
    if (!prefix.empty() && p != prefix) return table.name;
    prefix = p;
  }
  return prefix.empty() ? table.name : prefix;
}

int32_t declareForDriver(TableDeclaration& declaration, const std::string& name, const std::string& password) {
  declaration.file.name = store::declaredText(declaration.keep(name));
  // With no password the declaration's ownerPassword is left as it was.
  if (!password.empty()) declaration.file.ownerPassword = store::declaredText(declaration.keep(password));
  // The driver has to be registered before declareFile looks for it. This runs for every table
  // declared, so registering must be repeatable.
  quorvane::registerQuorvaneDriver();
  return store::declareFile(declaration.file);
}

// Does nothing for a declaration without driver state, so it can follow a create that failed. The
// close comes first because it still needs the state that is dropped after it.
void closeAndForget(store::FileDeclaration& file) {
  if (file.driverState != nullptr) {
    store::leaveInErrorState(store::closeFile(file));
    store::dropDriverState(file);
  }
}

// The flag matters because declaration_ is still null when declare returned early, for instance
// for a missing table.
DeclaredTable::~DeclaredTable() {
  if (declared_) closeAndForget(declaration_->file);
}

// Reads the file, finds the table, rebuilds its declaration and registers it. The table is not
// opened yet, so the caller can look at the columns and refuse its input before taking any access
// to it.
int DeclaredTable::declare(const Target& target, Context& context, std::string* error) {
  if (!readStoredFile(target.path, context.ownerPassword, &storedFile_, error)) return kExitUsage;
  const StoredTable* table = findTable(storedFile_, target.table);
  if (table == nullptr) {
    *error = noSuchTable(storedFile_, target);
    return kExitUsage;
  }
  if (!table->definitionRead) {
    *error = "the definition of table " + table->name + " does not read; run qvn check";
    return kExitFailed;
  }
  stored_ = *table;
  declaration_ = declarationFromLayout(stored_.layout, tableLabel(stored_), stored_.oem);
  if (declareForDriver(*declaration_, target.declaredName, context.ownerPassword) != 0) {
    *error = "the QUORVANE driver is not available";
    return kExitFailed;
  }
  // Set last, so the destructor acts only on a declaration the file layer accepted.
  declared_ = true;
  return 0;
}

bool DeclaredTable::open(uint8_t access, std::string* error) {
  if (store::openFile(declaration_->file, access) != 0) {
    *error = "cannot open table " + stored_.name + ": " + lastErrorDescription();
    return false;
  }
  return true;
}

}  // namespace qv::qvn
