/*
 * Checks which signals the model sends as its rows change, and what its cells and headings answer
 * for several roles. The first test lets diffControl work out the delta between two list states,
 * feeds it to applyRows, and compares the counted signals and the final cells, so it covers the
 * two together. The second asks one small model directly, without a view.
 */
#include "toolkit/qt/list_model.h"

#include <gtest/gtest.h>

#include <QColor>

#include "toolkit/control_delta.h"
#include "toolkit/control_types.h"
#include "toolkit/properties.h"

namespace qv::tk::qt {
namespace {

// firstRow is not set, so two states built here differ in nothing but their rows, and diffControl
// has only the cells to find a shift by.
ControlState rows(int first, int count) {
  ControlState s;
  s.type = kTypeList;
  s.rowCount = 100000;
  for (int i = 0; i < count; ++i) s.rows.push_back({"Osoba " + std::to_string(first + i), std::to_string(first + i)});
  return s;
}

// What a model told its views while it changed.
struct Signals {
  int removed = 0, inserted = 0, changed = 0, resets = 0;
  // The lambdas hold this, so the object must stay in place and outlive any change to the model.
  // Qt gives the first and last row inclusive: 10 to 29 counts as 20.
  void watch(ListModel* m) {
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) { removed += b - a + 1; });
    QObject::connect(m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) { inserted += b - a + 1; });
    QObject::connect(m, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& a, const QModelIndex& b) { changed += b.row() - a.row() + 1; });
    QObject::connect(m, &QAbstractItemModel::modelReset, [this] { ++resets; });
  }
};

// A page down shares no row with what was shown, so all 30 rows are rewritten in place. One row up
// inserts at the top and trims the end, which leaves changed at 0.
TEST(ListModel, ChangesByDeltasNeverByAReset) {
  ControlState edited = rows(1, 30);
  edited.rows[4][0] = "Zmieniona";
  struct Case {
    const char* name;
    ControlState before, after;
    int removed, inserted, changed;
  } cases[] = {
      {"one row down", rows(1, 30), rows(2, 30), 1, 1, 0},
      {"one row up", rows(2, 30), rows(1, 30), 1, 1, 0},
      {"a page down", rows(1, 30), rows(31, 30), 0, 0, 30},
      {"a cell edited", rows(1, 30), edited, 0, 0, 1},
      {"fewer rows", rows(1, 30), rows(1, 10), 20, 0, 0},
      {"more rows", rows(1, 10), rows(1, 30), 0, 20, 0},
      {"emptied", rows(1, 30), rows(1, 0), 30, 0, 0},
      {"nothing changed", rows(1, 30), rows(1, 30), 0, 0, 0},
  };
  for (const Case& c : cases) {
    ListModel model;
    model.setColumns({ListColumn(), ListColumn()}, {});
    model.setRows(c.before.rows);
    // Watching starts after setRows, whose own reset would otherwise be counted.
    Signals seen;
    seen.watch(&model);
    ControlDelta d = diffControl(c.before, c.after);
    if (d.parts & kPartRows) model.applyRows(d.rowsOnShow, d.shift, d.rows);
    EXPECT_EQ(seen.resets, 0) << c.name;
    EXPECT_EQ(seen.removed, c.removed) << c.name;
    EXPECT_EQ(seen.inserted, c.inserted) << c.name;
    EXPECT_EQ(seen.changed, c.changed) << c.name;
    // This must stop the test on a mismatch, since the loop below uses the model's row numbers to
    // index c.after.rows.
    ASSERT_EQ(model.rowCount(), static_cast<int>(c.after.rows.size())) << c.name;
    for (int r = 0; r < model.rowCount(); ++r)
      for (int k = 0; k < 2; ++k)
        EXPECT_EQ(model.index(r, k).data().toString().toStdString(), c.after.rows[r][k]) << c.name << " " << r;
  }
}

TEST(ListModel, CellsCarryTheirColumnsAlignmentColourAndName) {
  ListModel model;
  ListColumn name, amount;
  name.header = "Nazwisko";
  amount.align = 'D';
  amount.header = "Kwota";
  // The third colour has no column; the model keeps it, but no cell here asks for it.
  model.setColumns({name, amount}, {-1, 0x0000FF, kColorGrayText});
  model.setRows({{"Kowalski", "12,50"}});
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(), "Nazwisko");
  EXPECT_EQ(model.index(0, 0).data(Qt::AccessibleTextRole).toString(), "Kowalski");
  EXPECT_FALSE(model.index(0, 0).data(Qt::ForegroundRole).isValid());  // the palette's
  EXPECT_EQ(model.index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));  // 0xBBGGRR
  EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
  // No signal is sent for this; flags() reads the new vector at its next call.
  model.setEditableColumns({false, true});
  EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

}  // namespace
}  // namespace qv::tk::qt
