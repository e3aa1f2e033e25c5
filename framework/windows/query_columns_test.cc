/*
 * Opens a window with a three-column list on the headless view, offers its columns to a query and
 * checks the rows and the filter text that come out.
 */
#include "framework/windows/query_columns.h"

#include <gtest/gtest.h>

#include "framework/windows/query_filter.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

// The third column carries a picture but no heading between tildes, which exercises the fallback
// to the label.
constexpr const char* kModule = R"(
window "LIST" { caption "Przeglądaj plik test" size 170 190
  list 1 at 8 20 152 124 format "80L(2)|M~Nazwisko~L(2)@s30@60R(2)|M~Urodzony~L(2)@d6@40L(2)|M@n5@" vscroll
}
)";

TEST(QueryColumnsTest, ARowPerListColumnWithItsHeadingAndPicture) {
  tk::headless::HeadlessView view;
  tk::registerModule("test$QUERYCOLUMNS", kModule);
  ASSERT_EQ(tk::openStructure("test$QUERYCOLUMNS", "LIST"), tk::kOk);
  QueryFilter query;
  query.setUp(nullptr, "Browsetest");
  // Four labels meet three columns, so the last one finds no format and the count stays at 3.
  EXPECT_EQ(addListColumns(query, 1, {{"TEST:NAME", true}, {"TEST:BORN"}, {"TEST:COUNT"}, {"TEST:GONE"}}), 3);
  ASSERT_EQ(query.QueryFields.size(), 3u);
  struct Want {
    const char* name;
    const char* title;
    const char* picture;
  } want[] = {
      {"UPPER(TEST:NAME)", "Nazwisko", "s30"}, {"TEST:BORN", "Urodzony", "d6"}, {"TEST:COUNT", "TEST:COUNT", "n5"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(query.QueryFields[i].NAME, want[i].name);
    EXPECT_EQ(query.QueryFields[i].TITLE, want[i].title);
    EXPECT_EQ(query.QueryFields[i].PICTURE, want[i].picture);
  }
  // The key column compares without regard to case, as the list's key does.
  query.QueryFields[0].MIDDLE = "kow*";
  // The "UPPER(" in the row's name raises the value too: "kow*" loses its star, becomes "KOW" and
  // is compared with the first three characters.
  EXPECT_EQ(query.buildFilterText(), "SUB(UPPER(TEST:NAME),1,3) = 'KOW'");
  tk::closeWindow();
}

}  // namespace
}  // namespace qv::framework
