// What the commands share: argument checks, messages, reading files, and
// tables declared from their stored definitions and opened through the file
// layer and the "QUORVANE" driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/declarations.h"
#include "tools/qvn/qvn_commands.h"
#include "tools/qvn/qvn_declaration.h"
#include "tools/qvn/qvn_stored_file.h"

namespace qv::qvn {

// True (after printing the help text) when args hold "--help" or "-h".
bool wantsHelp(const std::vector<std::string>& args, const char* help, Context& context);
// Prints "qvn <command>: <message>" and the usage line; returns kExitUsage.
int usageError(const char* command, const std::string& message, const char* usage, Context& context);
// Prints "qvn <command>: <message>"; returns `status`.
int fail(const char* command, const std::string& message, int status, Context& context);

bool readWholeFile(const std::string& path, std::string* out, std::string* error);

// The text of the file layer's last error ("Creates Duplicate Key", with the
// driver's code for error 90).
std::string lastErrorDescription();

// "no table X in PATH (tables: A, B)".
std::string noSuchTable(const StoredFile& file, const Target& target);

// The FILE label of a table's declaration: the prefix its field names share
// ("TEST" of "TEST:NAME"), else the table name.
std::string tableLabel(const StoredTable& table);

// A stored table declared to the file layer under the target's name.
class DeclaredTable {
 public:
  ~DeclaredTable();
  // 0, or kExitUsage (cannot open, no such table) / kExitFailed with a message.
  int declare(const Target& target, Context& context, std::string* error);
  // OPEN with the access byte; false with the error text.
  bool open(uint8_t access, std::string* error);
  TableDeclaration& declaration() { return *declaration_; }
  store::FileDeclaration& file() { return declaration_->file; }
  const StoredTable& stored() const { return stored_; }

 private:
  StoredFile storedFile_;
  StoredTable stored_;
  std::unique_ptr<TableDeclaration> declaration_;
  bool declared_ = false;
};

// Readies a declaration for the file layer: name, owner password, driver.
// Returns the file layer's result (0, or 80 without the driver).
int32_t declareForDriver(TableDeclaration& declaration, const std::string& name, const std::string& password);
void closeAndForget(store::FileDeclaration& file);

}  // namespace qv::qvn
