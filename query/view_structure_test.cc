/*
 * Checks the byte form of a view structure against its decoded levels, its text dump and its
 * depth-first level list, and then whole view declarations against their file lists. One nested
 * sample, kNested, feeds the round trip, the malformed-input table, the loop over cut lengths and
 * the last dump case. The tables keep raw bytes beside the expected status or text, so a change to
 * the encoding has to be made in these bytes as well as in the codec.
 */
#include "query/view_structure.h"

#include <gtest/gtest.h>

#include <vector>

#include "query/view_declaration.h"

namespace qv {
namespace {

// Top level projects fields 1 and 3 and memo 2; one key join on parent field 1 projecting field
// 2, inner; inside it a condition join projecting everything.
const std::vector<uint8_t> kNested = {
    0x03, 0x00, 0x01, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0x02, 0x00,  // projection
    0x01,                                                        // one join
    0x01, 0x01, 0x00,                                            // key join on FIELD(1)
    0x01,                                                        // inner
    0x01, 0x00, 0x02, 0x00,                                      // projection FIELD(2)
    0x01,                                                        // one join
    0xFF, 'A', '=', 'B', 0x00,                                   // condition join
    0x00,                                                        // outer
    0xFF, 0xFF,                                                  // all fields
    0x00,                                                        // no joins
};

// The sample mixes field and memo entries, a key join and a condition join, and both values of the
// inner flag. Encoding must return the same 29 bytes, which shows that the decoded form loses
// nothing the byte form needs.
TEST(ViewStructureTest, DecodesNestedJoinsAndEncodesThemBack) {
  ViewStructure structure;
  ASSERT_EQ(decodeViewStructure(kNested, structure), ViewStructureStatus::Ok);
  const ViewLevel& top = structure.top;
  EXPECT_FALSE(top.projectAll);
  EXPECT_EQ(top.projection, (std::vector<ViewProjection>{{false, 1}, {false, 3}, {true, 2}}));
  ASSERT_EQ(top.joins.size(), 1u);
  const ViewLevel& keyJoin = top.joins[0];
  EXPECT_FALSE(keyJoin.conditionJoin);
  EXPECT_EQ(keyJoin.parentFields, std::vector<uint16_t>{1});
  EXPECT_TRUE(keyJoin.inner);
  ASSERT_EQ(keyJoin.joins.size(), 1u);
  const ViewLevel& condition = keyJoin.joins[0];
  EXPECT_TRUE(condition.conditionJoin);
  EXPECT_EQ(condition.condition, "A=B");
  EXPECT_FALSE(condition.inner);
  EXPECT_TRUE(condition.projectAll);
  EXPECT_EQ(structure.levelCount(), 3);
  EXPECT_EQ(encodeViewStructure(structure), kNested);

  // The list holds pointers into structure, so the levels are compared by address rather than by
  // content, and the list is usable only while structure stays alive and unchanged.
  std::vector<const ViewLevel*> levels;
  listViewLevels(structure, levels);
  EXPECT_EQ(levels, (std::vector<const ViewLevel*>{&top, &keyJoin, &condition}));
}

// Builds a view that is `levels` deep, each level holding the next as its single join. Every added
// block is a key join with no components, outer, with all fields, followed by its join count: 1,
// or 0 for the innermost. chainOfJoins(3) gives 3 + 5 + 5 = 13 bytes. `levels` must be at least 2,
// because the top block already announces a join.
std::vector<uint8_t> chainOfJoins(int levels) {
  std::vector<uint8_t> bytes = {0xFF, 0xFF, 0x01};
  for (int i = 1; i < levels; ++i) {
    bytes.insert(bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
    bytes.push_back(i + 1 < levels ? 1 : 0);
  }
  return bytes;
}

TEST(ViewStructureTest, RejectsMalformedBytes) {
  // kNested is complete in itself, so one more byte, even a zero, lies outside the top level's
  // block.
  std::vector<uint8_t> trailing = kNested;
  trailing.push_back(0);
  // The text A=B runs to the end of the bytes without a zero, which has a status of its own, apart
  // from Truncated.
  std::vector<uint8_t> unterminated = {0xFF, 0xFF, 0x01, 0xFF, 'A', '=', 'B'};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    ViewStructureStatus status;
  };
  // The cases cut the input at different parts of a block. In "projection cut", for example, the
  // count promises two entries, but after field 1 only the low byte of the second is left. The
  // last two rows pin the limit from both sides of kMaxViewLevels.
  const Case cases[] = {
      {"empty", {}, ViewStructureStatus::Truncated},
      {"half a count", {0x01}, ViewStructureStatus::Truncated},
      {"no join count", {0xFF, 0xFF}, ViewStructureStatus::Truncated},
      {"projection cut", {0x02, 0x00, 0x01, 0x00, 0x00}, ViewStructureStatus::Truncated},
      {"memo number cut", {0x01, 0x00, 0xFF, 0xFF, 0x02}, ViewStructureStatus::Truncated},
      {"join missing", {0xFF, 0xFF, 0x01}, ViewStructureStatus::Truncated},
      {"join key field cut", {0xFF, 0xFF, 0x01, 0x02, 0x01, 0x00}, ViewStructureStatus::Truncated},
      {"join flags missing", {0xFF, 0xFF, 0x01, 0x00}, ViewStructureStatus::Truncated},
      {"condition unterminated", unterminated, ViewStructureStatus::Unterminated},
      {"trailing byte", trailing, ViewStructureStatus::TrailingBytes},
      {"twenty levels", chainOfJoins(20), ViewStructureStatus::Ok},
      {"twenty-one levels", chainOfJoins(21), ViewStructureStatus::TooManyLevels},
  };
  for (const Case& c : cases) {
    ViewStructure structure;
    // The output starts with a leftover join, so it counts two levels before the call. A failed
    // decode that did not clear it would be caught by the check for one level below.
    structure.top.joins.emplace_back();
    EXPECT_EQ(decodeViewStructure(c.bytes, structure), c.status) << c.name;
    if (c.status != ViewStructureStatus::Ok) {
      EXPECT_EQ(structure.levelCount(), 1) << c.name << ": a failed decode leaves nothing behind";
    }
  }
  // Every cut of a valid structure is refused, never read past its end.
  for (size_t length = 0; length < kNested.size(); ++length) {
    ViewStructure structure;
    // The exact status is left open because it depends on where the cut falls: after 22 bytes the
    // input ends inside the condition text, elsewhere inside a count or a number. The length stops
    // one short of the full size, where decoding succeeds.
    EXPECT_NE(decodeViewStructure(std::span(kNested.data(), length), structure), ViewStructureStatus::Ok)
        << "cut at " << length;
  }
}

TEST(ViewStructureTest, DumpsOneLinePerPartIndentedByNesting) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  // A level with all fields gets no PROJECT line, an outer join gets no suffix, and a condition is
  // printed as it stands. In the second case the entry 03 00 becomes FIELD(3), while FF FF 01 00
  // becomes MEMO(1).
  const Case cases[] = {
      {"all fields, no joins", {0xFF, 0xFF, 0x00}, "VIEW(FILE)\r\nEND\r\n"},
      {"one key join",
       {0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0xFF, 0xFF,
        0x01, 0x00, 0x00},
       "VIEW(FILE)\r\n"
       "  PROJECT(FIELD(2))\r\n"
       "  JOIN(KEY,FIELD(1))\r\n"
       "    PROJECT(FIELD(3),MEMO(1))\r\n"
       "  END\r\n"
       "END\r\n"},
      {"nested inner and condition joins", kNested,
       "VIEW(FILE)\r\n"
       "  PROJECT(FIELD(1),FIELD(3),MEMO(2))\r\n"
       "  JOIN(KEY,FIELD(1)),INNER\r\n"
       "    PROJECT(FIELD(2))\r\n"
       "    JOIN(A=B)\r\n"
       "    END\r\n"
       "  END\r\n"
       "END\r\n"},
  };
  for (const Case& c : cases) {
    ViewStructure structure;
    ASSERT_EQ(decodeViewStructure(c.bytes, structure), ViewStructureStatus::Ok) << c.name;
    EXPECT_EQ(dumpViewStructure(structure), c.text) << c.name;
  }
}

// Starts from one valid two-level view and spoils one thing per case, so that each status can be
// tied to a single cause.
TEST(ViewDeclarationTest, ChecksTheFileListAgainstTheStructure) {
  const int32_t oneComponent[] = {1};
  store::FileDeclaration primary, joined, other;
  store::KeyDeclaration joinedKeys[1];
  joinedKeys[0].componentCount = 1;
  joinedKeys[0].components = oneComponent;
  joined.keys = joinedKeys;
  joined.keyCount = 1;
  // This key has the same component count as joinedKeys[0] but is not in joined.keys, so "key of
  // another file" differs from the valid case only in whom the key belongs to.
  store::KeyDeclaration foreignKey;
  foreignKey.componentCount = 1;
  // Top level, one key join on parent fields 1 and 2.
  const uint8_t twoFieldJoin[] = {0xFF, 0xFF, 0x01, 0x02, 0x01, 0x00, 0x02, 0x00, 0x00, 0xFF, 0xFF, 0x00};
  // An outer key join on parent field 1 with all fields, which makes two levels. twoFieldJoin
  // differs only in naming a second parent field, one more than the key's single component.
  const uint8_t oneFieldJoin[] = {0xFF, 0xFF, 0x01, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00};
  // Stops after the projection, before the byte that counts the joins.
  const uint8_t cut[] = {0xFF, 0xFF};

  struct Case {
    const char* name;
    store::FileDeclaration* primaryFile;
    std::span<const uint8_t> bytes;
    std::vector<ViewLevelFile> levels;
    ViewDeclarationStatus status;
  };
  const Case cases[] = {
      {"valid", &primary, oneFieldJoin, {{&primary, nullptr}, {&joined, &joinedKeys[0]}},
       ViewDeclarationStatus::Ok},
      {"no primary", nullptr, oneFieldJoin, {{&primary, nullptr}, {&joined, &joinedKeys[0]}},
       ViewDeclarationStatus::NoPrimary},
      {"level 0 is another file", &primary, oneFieldJoin, {{&other, nullptr}, {&joined, &joinedKeys[0]}},
       ViewDeclarationStatus::NoPrimary},
      {"cut structure", &primary, cut, {{&primary, nullptr}}, ViewDeclarationStatus::BadStructure},
      {"missing level", &primary, oneFieldJoin, {{&primary, nullptr}},
       ViewDeclarationStatus::LevelCountMismatch},
      {"join without file", &primary, oneFieldJoin, {{&primary, nullptr}, {nullptr, &joinedKeys[0]}},
       ViewDeclarationStatus::MissingFile},
      {"join without key", &primary, oneFieldJoin, {{&primary, nullptr}, {&joined, nullptr}},
       ViewDeclarationStatus::MissingJoinKey},
      {"key of another file", &primary, oneFieldJoin, {{&primary, nullptr}, {&joined, &foreignKey}},
       ViewDeclarationStatus::MissingJoinKey},
      {"more fields than components", &primary, twoFieldJoin,
       {{&primary, nullptr}, {&joined, &joinedKeys[0]}}, ViewDeclarationStatus::JoinKeyTooShort},
  };
  // The view only points at the bytes and the level array, both owned by the case, so it must not
  // outlive the loop step.
  for (const Case& c : cases) {
    ViewDeclaration view;
    view.primary = c.primaryFile;
    view.structure = c.bytes.data();
    view.structureLength = c.bytes.size();
    view.levels = c.levels.data();
    view.levelCount = static_cast<uint8_t>(c.levels.size());
    const CheckedViewDeclaration checked = checkViewDeclaration(view);
    EXPECT_EQ(checked.status, c.status) << c.name;
    // The two decoded levels are handed out only with Ok. Even where the bytes themselves decode
    // well, as in "missing level", a refused declaration must not return the two-level structure.
    EXPECT_EQ(checked.structure.levelCount() == 2, c.status == ViewDeclarationStatus::Ok) << c.name;
  }
}

}  // namespace
}  // namespace qv
