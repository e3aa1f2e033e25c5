#pragma once
// The page-file naming routine of the report procedures: page n of a report goes to
// "page" + n in four digits + the back end's page extension, in the report's own private
// directory (so two reports printing at once, in threads or processes, never write each
// other's pages). The routine records the name in the calling thread's pageFileName and
// leaves an empty file of that name, which the report engine then fills.

#include <string>

#include "toolkit/report.h"

namespace qv::testapp {

// The name of page n's file, or "" when the file cannot be made.
std::string namePageFile(tk::Report& report, int page);

}  // namespace qv::testapp
