#include "store/quorvane/driver_quorvane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/properties.h"
#include "store/quorvane/driver_build_events.h"
#include "store/quorvane/driver_test_table.h"
#include "store/quorvane/file_registry.h"
#include "store/scratch_dir_test_util.h"

namespace qv::quorvane {
namespace {

using store::testing::ScratchDir;
using driver_testing::DriverTable;

// Test-only damage: removes every record whose key part begins with prefix.
void removeRecordsWithPrefix(const std::string& path, const std::string& prefix) {
  QuorvaneFile* f = nullptr;
  ASSERT_TRUE(openShared(path, 0x42, "", &f).isOk());
  {
    std::lock_guard<std::mutex> lock(f->operationMutex());
    ASSERT_TRUE(f->beginUpdate().isOk());
    for (;;) {
      Record r;
      bool found = false;
      const ByteView key(reinterpret_cast<const uint8_t*>(prefix.data()), prefix.size());
      ASSERT_TRUE(f->findExact(key, &r, &found).isOk());
      if (!found) {
        ASSERT_TRUE(f->findNext(key, &r, &found).isOk());
      }
      if (!found || r.keyLength < prefix.size() || std::memcmp(r.bytes.data(), prefix.data(), prefix.size()) != 0) {
        break;
      }
      ASSERT_TRUE(f->remove(r.key()).isOk());
    }
    ASSERT_TRUE(f->endUpdate().isOk());
  }
  closeShared(f);
}

// The stored number of the table "UNNAMED".
std::string unnamedTableNumber(const std::string& path) {
  QuorvaneFile* f = nullptr;
  std::string number;
  if (!openShared(path, 0x40, "", &f).isOk()) return number;
  {
    std::lock_guard<std::mutex> lock(f->operationMutex());
    Record r;
    bool found = false;
    const std::string key = "\xFEUNNAMED";
    f->findExact(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), &r, &found);
    if (found) number.assign(reinterpret_cast<const char*>(r.data().data()), r.data().size());
    f->releaseFile();
  }
  closeShared(f);
  return number;
}

void scratchBytes(const std::string& path, const std::string& bytes) { store::testing::writeWhole(path, bytes); }

class DriverTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string path = dir.file("DATA.QVN");

  // Creates the table and opens it with rows (name, id, group).
  void fill(DriverTable& t, const std::vector<std::tuple<std::string, int, int>>& rows) {
    ASSERT_EQ(store::createFile(t.file), 0);
    ASSERT_EQ(store::openFile(t.file), 0);
    for (const auto& [name, id, group] : rows) ASSERT_EQ(t.addRow(name, id, group), 0) << name;
  }

  std::vector<std::string> readAll(DriverTable& t, bool forward) {
    std::vector<std::string> names;
    int32_t (*step)(store::FileDeclaration&) = forward ? store::nextRecord : store::previousRecord;
    while (step(t.file) == 0) names.push_back(t.name());
    return names;
  }
};

TEST_F(DriverTest, CreateOpenAddAndReadInFileAndKeyOrder) {
  DriverTable t(path);
  fill(t, {{"carol", 1, 2}, {"alice", 2, 1}, {"bob", 3, 2}});
  ASSERT_EQ(store::setFile(t.file), 0);
  EXPECT_EQ(readAll(t, true), (std::vector<std::string>{"carol", "alice", "bob"}));
  ASSERT_EQ(store::setFile(t.file), 0);
  EXPECT_EQ(readAll(t, false), (std::vector<std::string>{"bob", "alice", "carol"}));
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  EXPECT_EQ(readAll(t, true), (std::vector<std::string>{"alice", "bob", "carol"}));
  ASSERT_EQ(store::setKey(t.keys[0]), 0);
  EXPECT_EQ(readAll(t, false), (std::vector<std::string>{"carol", "bob", "alice"}));
  int64_t count = 0;
  ASSERT_EQ(store::recordsOf(t.file, count), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(store::recordsOf(t.keys[1], count), 0);
  EXPECT_EQ(count, 3);
}

TEST_F(DriverTest, RowsSurviveCloseAndReopen) {
  {
    DriverTable t(path);
    fill(t, {{"alice", 1, 1}, {"bob", 2, 1}});
    t.set("bob", 0, 0);
    ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
    t.setNotes("a note");
    ASSERT_EQ(store::putRecord(t.file), 0);
    ASSERT_EQ(store::closeFile(t.file), 0);
  }
  DriverTable t(path);
  ASSERT_EQ(store::openFile(t.file), 0);
  t.set("bob", 0, 0);
  ASSERT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  EXPECT_EQ(t.id(), 2);
  EXPECT_EQ(t.notes(), "a note");
}


TEST_F(DriverTest, DefinitionMustAgreeExceptForNames) {
  {
    DriverTable t(path);
    ASSERT_EQ(store::createFile(t.file), 0);
  }
  struct Case {
    const char* what;
    std::function<void(DriverTable&)> change;
    int32_t expected;
  };
  const Case cases[] = {
      {"same declaration", [](DriverTable&) {}, 0},
      {"field renamed", [](DriverTable& t) { t.fields[2].label = "R:TELEPHONE"; }, 0},
      {"picture changed", [](DriverTable& t) { t.fields[2].picture = "@s8"; }, 0},
      {"field size changed", [](DriverTable& t) { t.fields[2].size = 10; }, store::ErrInvalidRecordDeclaration},
      {"field type changed", [](DriverTable& t) { t.fields[3].typeCode = store::TypeULong; },
       store::ErrInvalidRecordDeclaration},
      {"key turned DUP", [](DriverTable& t) { t.keys[0].flags = store::KeyDup; }, store::ErrInvalidRecordDeclaration},
      {"key made PRIMARY", [](DriverTable& t) { t.keys[0].flags = store::KeyPrimary; }, 0},
      {"memo resized", [](DriverTable& t) { t.memos[0].size = 500; }, store::ErrInvalidRecordDeclaration},
  };
  for (const Case& c : cases) {
    DriverTable t(path);
    c.change(t);
    EXPECT_EQ(store::openFile(t.file), c.expected) << c.what;
  }
}

TEST_F(DriverTest, OpenAndCreateErrors) {
  DriverTable missing(dir.file("NONE.QVN"));
  EXPECT_EQ(store::openFile(missing.file), store::ErrFileNotFound);
  DriverTable noCreate(path, 0);
  EXPECT_EQ(store::createFile(noCreate.file), store::ErrNoCreateAttribute);
  scratchBytes(dir.file("JUNK.QVN"), std::string(600, 'j'));
  DriverTable junk(dir.file("JUNK.QVN"));
  EXPECT_EQ(store::openFile(junk.file), store::ErrInvalidDataFile);
  // A table of another name in an existing file is missing until created.
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  DriverTable other(path + "\\!OTHER");
  EXPECT_EQ(store::openFile(other.file), store::ErrFileNotFound);
}

TEST_F(DriverTest, TablesShareAFileAndGoOneByOne) {
  DriverTable first(path + "\\!first"), second(path + "\\!second");
  ASSERT_EQ(store::createFile(first.file), 0);
  ASSERT_EQ(store::createFile(second.file), 0);
  for (DriverTable* t : {&first, &second}) {
    ASSERT_EQ(store::openFile(t->file), 0);
    ASSERT_EQ(t->addRow(t == &first ? "one" : "two", 1, 1), 0);
  }
  std::string name;
  ASSERT_EQ(store::sendCommand(first.file, "PNM=", name), 0);
  EXPECT_EQ(name, "FIRST");
  ASSERT_EQ(store::sendCommand(first.file, "PNM=FIRST", name), 0);
  EXPECT_EQ(name, "SECOND");
  ASSERT_EQ(store::sendCommand(first.file, "PNM=SECOND", name), 0);
  EXPECT_EQ(name, "");
  ASSERT_EQ(store::setFile(second.file), 0);
  ASSERT_EQ(store::nextRecord(second.file), 0);
  EXPECT_EQ(second.name(), "two");
  EXPECT_EQ(store::nextRecord(second.file), store::ErrRecordNotAvailable);
  ASSERT_EQ(store::closeFile(first.file), 0);
  ASSERT_EQ(store::closeFile(second.file), 0);
  // Removing one table keeps the file; removing the last deletes it.
  ASSERT_EQ(store::removeFile(first.file), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(store::openFile(first.file), store::ErrFileNotFound);
  ASSERT_EQ(store::openFile(second.file), 0);
  int64_t rows = 0;
  ASSERT_EQ(store::recordsOf(second.file, rows), 0);
  EXPECT_EQ(rows, 1);
  // Not while someone holds the file.
  EXPECT_EQ(store::removeFile(first.file), store::ErrFileNotFound);
  DriverTable whole(path + "\\!second");
  EXPECT_EQ(store::removeFile(whole.file), store::ErrAccessDenied);
  ASSERT_EQ(store::closeFile(second.file), 0);
  ASSERT_EQ(store::removeFile(whole.file), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DriverTest, DriverCommands) {
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  struct Case {
    const char* command;
    const char* answer;
  };
  const Case cases[] = {
      {"FLAGS", "0"},           {"FLAGS=77", "0"},         {"flags", "77"},
      {"FULLBUILD", "OFF"},     {"FULLBUILD=on", "OFF"},   {"FULLBUILD", "ON"},
      {"FULLBUILD=nope", "ON"}, {"FULLBUILD", "OFF"},      {"Recover=5", ""},
      {"QUICKSCAN=on", ""},     {"whatever", ""},          {"TCF", ""},
      {"TCF=/tmp/all.tcf", "/tmp/all.tcf"},                {"TCF=", ""},
      {"PNMQ=12345", ""},       {"REGISTER", "1"},
  };
  for (const Case& c : cases) {
    std::string answer = "junk";
    EXPECT_EQ(store::sendCommand(t.file, c.command, answer), 0) << c.command;
    EXPECT_EQ(answer, c.answer) << c.command;
  }
  EXPECT_NE(registrationForHandle(1), nullptr);
  EXPECT_EQ(registrationForHandle(2), nullptr);
}

TEST_F(DriverTest, MissingStatisticsCostNoRows) {
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  ASSERT_EQ(t.addRow("kept", 1, 1), 0);
  ASSERT_EQ(store::closeFile(t.file), 0);
  // Damage: the rows' StatisticsRecord goes, the table's name stays.
  const std::string number = unnamedTableNumber(path);
  ASSERT_EQ(number.size(), 4u);
  removeRecordsWithPrefix(path, number + "\xF6\xF3");
  ASSERT_EQ(store::openFile(t.file), 0);
  EXPECT_EQ(t.addRow("new", 2, 1), store::ErrFileSystemError);
  ASSERT_EQ(store::closeFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file), 0);
  t.set("kept", 0, 0);
  EXPECT_EQ(store::getByKey(t.file, t.keys[0]), 0);
  // Removed by another program: the name is gone too, and the leftovers go.
  DriverTable other(path);
  ASSERT_EQ(store::openFile(other.file), 0);
  removeRecordsWithPrefix(path, std::string("\xFEUNNAMED", 8));
  EXPECT_EQ(other.addRow("new", 2, 1), store::ErrAccessDenied);
}

TEST_F(DriverTest, AsynchronousBuildRunsWhenTheMessageComesBack) {
  HeadlessBuildSink sink;
  setBuildEventSink(&sink);
  DriverTable t(path);
  ASSERT_EQ(store::createFile(t.file), 0);
  ASSERT_EQ(store::openFile(t.file, store::AccessReadWrite | store::ShareDenyAll), 0);
  ASSERT_EQ(store::streamFile(t.file), 0);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(t.addRow("row" + std::to_string(1000 + i), i, i % 7), 0);
  ASSERT_EQ(store::flushFile(t.file), 0);
  std::string answer;
  ASSERT_EQ(store::sendCommand(t.file, "FULLBUILD=ON", answer), 0);
  ASSERT_EQ(store::setProperty(t.file, store::PropBuilding, 0, "1"), 0);
  ASSERT_EQ(store::buildFile(t.file), 0);
  store::FileDeclaration* posted = sink.takeMessage();
  ASSERT_EQ(posted, &t.file);
  EXPECT_EQ(sink.progressEvents(), 0);  // nothing ran yet
  store::OperationArgs args;
  EXPECT_EQ(store::runOperation(store::DriverOperation::BuildEvent, t.file, args), 0);
  EXPECT_GT(sink.progressEvents(), 0);
  EXPECT_EQ(sink.doneResults(), std::vector<int32_t>{0});
  // A cancelled build ends with 93.
  sink.cancelAtEvent(sink.progressEvents() + 1);
  ASSERT_EQ(store::sendCommand(t.file, "FULLBUILD=ON", answer), 0);
  ASSERT_EQ(store::setProperty(t.file, store::PropBuilding, 0, "1"), 0);
  ASSERT_EQ(store::buildFile(t.file), 0);
  ASSERT_EQ(sink.takeMessage(), &t.file);
  EXPECT_EQ(store::runOperation(store::DriverOperation::BuildEvent, t.file, args), store::ErrBuildCancelled);
  setBuildEventSink(nullptr);
}


TEST_F(DriverTest, CopyAndRenameTables) {
  {
    DriverTable source(path + "\\!x");
    ASSERT_EQ(store::createFile(source.file), 0);
    ASSERT_EQ(store::openFile(source.file), 0);
    ASSERT_EQ(source.addRow("alpha", 1, 1), 0);
    source.setNotes("memo of beta");
    ASSERT_EQ(source.addRow("beta", 2, 2), 0);
    ASSERT_EQ(store::closeFile(source.file), 0);
    DriverTable bystander(dir.file("OTHER.QVN") + "\\!keep");
    ASSERT_EQ(store::createFile(bystander.file), 0);
    ASSERT_EQ(store::openFile(bystander.file), 0);
    ASSERT_EQ(bystander.addRow("kept", 1, 1), 0);
    ASSERT_EQ(store::closeFile(bystander.file), 0);
  }
  auto checkRows = [](const std::string& name) {
    DriverTable t(name);
    std::vector<std::string> names;
    if (store::openFile(t.file) != 0) return names;
    store::setKey(t.keys[0]);
    while (store::nextRecord(t.file) == 0) names.push_back(t.name() + "/" + t.notes());
    // New rows get numbers past the copied ones.
    t.setNotes("");
    t.addRow("gamma", 3, 3);
    return names;
  };
  const std::vector<std::string> expected{"alpha/", "beta/memo of beta"};
  DriverTable source(path + "\\!x");
  // COPY into another file: the other tables there stay.
  ASSERT_EQ(store::copyFileTo(source.file, dir.file("OTHER.QVN") + "\\!y"), 0);
  EXPECT_EQ(checkRows(dir.file("OTHER.QVN") + "\\!y"), expected);
  EXPECT_EQ(checkRows(dir.file("OTHER.QVN") + "\\!keep"), std::vector<std::string>{"kept/"});
  EXPECT_EQ(checkRows(path + "\\!x"), expected);
  // RENAME inside the file, and onto an existing table (5).
  DriverTable renamed(path + "\\!x");
  ASSERT_EQ(store::renameFileTo(renamed.file, path + "\\!z"), 0);
  DriverTable gone(path + "\\!x");
  EXPECT_EQ(store::openFile(gone.file), store::ErrFileNotFound);
  std::vector<std::string> withGamma = expected;
  withGamma.push_back("gamma/");
  EXPECT_EQ(checkRows(path + "\\!z"), withGamma);
  DriverTable onto(path + "\\!z");
  EXPECT_EQ(store::renameFileTo(onto.file, dir.file("OTHER.QVN") + "\\!keep"), store::ErrAccessDenied);
}

}  // namespace
}  // namespace qv::quorvane
