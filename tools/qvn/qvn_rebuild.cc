// qvn rebuild.
#include "store/error_state.h"
#include "store/file_statements.h"
#include "tools/qvn/qvn_support.h"

namespace qv::qvn {
namespace {

constexpr const char* kUsage = "qvn rebuild FILE";
constexpr const char* kHelp =
    "usage: qvn rebuild FILE\n"
    "Builds every key of every table of the file from its rows (a full BUILD:\n"
    "stale entries are removed, missing ones added), INDEX keys included. Needs\n"
    "the file to itself. Prints \"rebuilt TABLE keys N\" per table; a key whose\n"
    "rows hold duplicate values is reported and the rebuild fails.\n";

// Full build of the next BUILD on this declaration.
void fullBuild(store::FileDeclaration& file) {
  std::string answer;
  // Refused only for a file that is not open, which the BUILD then reports.
  store::leaveInErrorState(store::sendCommand(file, "FULLBUILD=ON", answer));
}

}  // namespace

// Works table by table: declare, open, BUILD the file, then BUILD each INDEX key by itself. A
// failing table does not stop the others; `status` keeps the failure, so the command still ends
// with an error after the remaining tables are rebuilt.
int commandRebuild(const std::vector<std::string>& args, Context& context) {
  if (wantsHelp(args, kHelp, context)) return kExitOk;
  if (args.size() != 1) return usageError("rebuild", "expected one FILE", kUsage, context);
  Target target;
  std::string error;
  if (!parseTarget(args[0], &target, &error)) return usageError("rebuild", error, kUsage, context);
  StoredFile stored;
  if (!readStoredFile(target.path, context.ownerPassword, &stored, &error)) return fail("rebuild", error, kExitUsage, context);
  int status = kExitOk;
  // The list of tables is read once, before anything is opened for writing.
  for (const StoredTable& t : stored.tables) {
    Target one = target;
    one.table = t.name;
    // The same form parseTarget makes: the unnamed table goes by the path alone, any other as
    // PATH\!TABLE.
    one.declaredName = t.name == "UNNAMED" ? target.path : target.path + "\\!" + t.name;
    DeclaredTable table;
    // `table` lives for one round of the loop, and its destructor closes it on `continue` too. The
    // next table can therefore be opened with ShareDenyAll on the same file.
    if (int s = table.declare(one, context, &error)) {
      status = fail("rebuild", error, s, context);
      continue;
    }
    store::FileDeclaration& file = table.file();
    // BUILD needs the file to itself.
    if (!table.open(store::AccessReadWrite | store::ShareDenyAll, &error)) {
      status = fail("rebuild", error, kExitFailed, context);
      continue;
    }
    fullBuild(file);
    if (store::buildFile(file) != 0) {
      status = fail("rebuild", "table " + t.name + ": " + lastErrorDescription(), kExitFailed, context);
      continue;
    }
    int built = 0;
    bool ok = true;
    for (int k = 0; k < file.keyCount; ++k) {
      store::KeyDeclaration& key = file.keys[k];
      // A dynamic index is neither built nor counted in the line printed for the table.
      if (store::isDynamicIndex(key)) continue;
      if (key.flags & store::KeyIndex) {
        // FULLBUILD is sent again before each INDEX key, since it holds for the next BUILD only.
        fullBuild(file);
        if (store::buildKey(key) != 0) {
          status = fail("rebuild", "table " + t.name + " key " + store::textOrEmpty(key.label) + ": " + lastErrorDescription(),
                        kExitFailed, context);
          ok = false;
          break;
        }
      }
      // Keys that buildFile has already built are counted here together with the INDEX keys. A
      // table with two keys and one INDEX prints "keys 3".
      ++built;
    }
    // After a failed INDEX key the error has been printed already, so the success line is held
    // back.
    if (ok) context.out("rebuilt " + t.name + " keys " + std::to_string(built) + "\n");
  }
  return status;
}

}  // namespace qv::qvn
