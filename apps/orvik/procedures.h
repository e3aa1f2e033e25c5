// The program's procedures. Each runs its own event loop on the calling thread; the frame
// starts the list and report procedures on threads of their own.
#pragma once

#include <string>
#include <vector>

#include "apps/orvik/classic_table.h"

namespace qv::orvik {

// What a form is asked to do, and how it ended.
enum Request : int { kRequestInsert = 1, kRequestChange = 2, kRequestDelete = 3 };
enum Response : int { kCompleted = 1, kCancelled = 2 };

// The stack the frame asks for each procedure thread.
constexpr size_t kProcedureStack = 50000;

// The application frame; returns when it has closed.
int classicMain();

void classicListTest();
void classicListPli();
void runList(const ClassicTable& table);

// The record to work on is in the record buffer (a change or delete: the current record).
int classicFormTest(int request);
int classicFormPli(int request);
int runForm(const ClassicTable& table, int request);

void classicReportTest();
void classicReportPli();
void runReport(const ClassicTable& table);

// Shows the pages; true when the user asked to print them. Pages the user left out of the
// print list are removed from `pages` and their files deleted.
bool classicPreview(std::vector<std::string>& pages);

}  // namespace qv::orvik
