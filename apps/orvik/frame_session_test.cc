// Sessions over the frame: its menu starts the procedures, and leaving closes them first.
#include "apps/orvik/procedures.h"
#include "apps/orvik/session_fixture.h"

namespace qv::orvik::testing {
namespace {

using tk::WindowId;

class FrameSessionTest : public SessionTest {
 protected:
  // The frame gets a thread of its own, which leaves the test's thread free to click and wait.
  WindowId startFrame() {
    EXPECT_NE(tk::startThread([] { (void)classicMain(); }, kProcedureStack), 0);
    return windowCaptioned("Orvik");
  }
};

TEST_F(FrameSessionTest, TheMenuStartsEachListOnItsOwnThreadAndExitClosesThemFirst) {
  WindowId frame = startFrame();
  ASSERT_NE(frame, 0);
  view.click(frame, frame::kBrowseTest);
  view.click(frame, frame::kBrowseTest);
  view.click(frame, frame::kBrowsePli);
  // The frame and three lists make four windows: choosing the same item twice has to open a second
  // TEST list, not bring up the first.
  ASSERT_TRUE(eventually([&] { return view.openWindows().size() == 4; }));
  std::set<int> threads;
  for (WindowId id : view.openWindows()) {
    tk::WindowState s;
    ASSERT_TRUE(view.window(id, &s));
    threads.insert(s.thread);
  }
  EXPECT_EQ(threads.size(), 4u) << "the frame and each list on a thread of its own";
  view.click(frame, -3);  // E&xit
  ASSERT_TRUE(closed(frame));
  EXPECT_TRUE(view.openWindows().empty());
}

TEST_F(FrameSessionTest, ExitAfterAFormLostToAnotherStationStillClosesEverything) {
  addTest({{"Kowalczyk", "111"}});
  WindowId frame = startFrame();
  view.click(frame, frame::kBrowseTest);
  WindowId list = windowCaptioned("Browse the test File");
  ASSERT_TRUE(shows(list, {"Kowalczyk"}));
  view.click(list, list::kChange);
  WindowId form = windowCaptioned("Changing a test Record");
  ASSERT_NE(form, 0);
  // The test's thread plays the other station. It changes the only record after the form has read
  // it and before the form saves, so that the save finds the record changed.
  ASSERT_EQ(store::setKey(dictionary::TEST_KEYNAME), 0);
  ASSERT_EQ(store::nextRecord(dictionary::TEST), 0);
  dictionary::setTestPhone("222");
  ASSERT_EQ(store::putRecord(dictionary::TEST), 0);
  view.type(form, form::entry(1), "333");
  view.click(form, form::ok(2));
  // The refused save replaces the typed "333" with the stored "222"; waiting for it makes sure the
  // conflict has been handled before the form is cancelled.
  ASSERT_TRUE(eventually([&] { return text(form, form::entry(1)) == "222"; }));
  view.click(form, form::cancel(2));
  ASSERT_TRUE(closed(form));
  // The list is still open here, so leaving has to close it too.
  view.click(frame, -3);
  ASSERT_TRUE(closed(frame));
  EXPECT_TRUE(view.openWindows().empty());
}

}  // namespace
}  // namespace qv::orvik::testing
