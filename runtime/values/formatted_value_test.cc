// PICTURE values against a stand-in picture: "@n" shows a number right-aligned in
// 8 columns with two places and "," grouping; the deformatted text drops the commas.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/values/display_format.h"
#include "runtime/values/typing_error.h"
#include "runtime/values/value_factory.h"

namespace qv {
namespace {

class StandInFormat : public DisplayFormat {
 public:
  explicit StandInFormat(uint32_t width) : width_(width) {}
  std::string_view pictureText() const override { return "@n8.2"; }
  uint32_t width() const override { return width_; }
  uint8_t numberClass() const override { return ClassDecimal; }
  // Rounds first, so at most two decimals are left, then pads them to exactly two: 1234 gives
  // "1234", then "1234.00", then "1,234.00", which fills the 8 columns.
  std::string format(const ValueRef& value) const override {
    DecimalAccumulator a;
    value.toDecimal(a);
    a.roundToPlaces(2);
    std::string text = a.toText();
    size_t dot = text.find('.');
    if (dot == std::string::npos) {
      text += ".00";
    } else if (text.size() - dot == 2) {
      // A dot followed by one digit, as in "1000.5".
      text += "0";
    }
    dot = text.find('.');
    // The comma goes three digits before the dot. A minus sign raises the limit by one, otherwise
    // -123 would become "-,123.00". One comma is enough, since "9,999.99" already takes all 8
    // columns.
    if (dot > 3 + (text[0] == '-' ? 1 : 0)) text.insert(dot - 3, ",");
    // The width is tested before subtracting because both sizes are unsigned; text that is too
    // long comes back unpadded.
    return std::string(width_ > text.size() ? width_ - text.size() : 0, ' ') + text;
  }
  std::string deformat(std::string_view text) const override {
    std::string plain;
    for (char c : text) {
      if (c != ',' && c != ' ') plain.push_back(c);
    }
    return plain;
  }

 private:
  uint32_t width_;
};

// Checks the prefix alone, so "@n8.2" and "@n08.2" both compile to width 8.
std::shared_ptr<const DisplayFormat> compileStandIn(std::string_view picture) {
  if (picture.substr(0, 2) == "@n") return std::make_shared<StandInFormat>(8);
  return std::make_shared<StandInFormat>(0);  // did not compile
}

class FormattedValueTest : public ::testing::Test {
 protected:
  void SetUp() override { setDisplayFormatCompiler(&compileStandIn); }
  void TearDown() override { setDisplayFormatCompiler(nullptr); }
};

TEST_F(FormattedValueTest, WritesFormatAndReadsDeformat) {
  uint8_t area[8];
  auto picture = makePictureRef(area, "@n8.2");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->typeCode(), TypePicture);
  EXPECT_EQ(picture->valueClass(), ClassPicture);
  EXPECT_EQ(picture->size(), 8u);
  // The formatted text fills the area exactly, with no terminator, hence the explicit length of 8
  // in the check.
  picture->setLong(1234);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area), 8), "1,234.00");
  EXPECT_EQ(picture->asLong(), 1234);
  picture->setReal(-2.5);
  EXPECT_EQ(picture->toText(), "   -2.50");
  EXPECT_EQ(picture->asReal(), -2.5);
  picture->fromText("1,000.5");
  EXPECT_EQ(picture->toText(), "1,000.50");

  auto decimal = makeValueRef(nullptr, TypeDecimal, 4, 2, true);
  decimal->assign(*picture);
  EXPECT_EQ(decimal->toText(), "1000.5");
  EXPECT_EQ(decimal->compare(*picture), 0);
  decimal->fromText("7.125");
  // A half goes up to 7.13; cutting at two places would give 7.12.
  picture->assign(*decimal);
  EXPECT_EQ(picture->toText(), "    7.13");

  // Against text the formatted form compares as text.
  auto text = makeTextValue("    7.13");
  EXPECT_EQ(picture->compare(*text), 0);
  // After the clear the field reads as a formatted zero, not as eight blanks.
  picture->clear(kClearBlank);
  EXPECT_TRUE(picture->isZero());
  EXPECT_EQ(picture->toText(), "    0.00");
}

TEST_F(FormattedValueTest, StoredFormKeepsPictureAndText) {
  uint8_t area[8];
  auto picture = makePictureRef(area, "@n8.2");
  picture->setLong(5);
  ValueWriter out;
  picture->save(out);
  uint8_t other[8];
  // The target starts as zero bytes, so "5.00" can only come from load.
  std::memset(other, 0, sizeof other);
  auto copy = makePictureRef(other, "@n8.2");
  ValueReader in(out.bytes());
  EXPECT_EQ(copy->load(in), 0);
  EXPECT_EQ(copy->toText(), "    5.00");
  // A stored picture of another length is refused.
  auto plain = makePictureRef(other, "@n08.2");
  ASSERT_NE(plain, nullptr);
  // A second reader is needed because the first has moved past the stored bytes. Both pictures are
  // 8 wide, so the refusal rests on the picture text: 6 characters against 5.
  ValueReader again(out.bytes());
  EXPECT_EQ(plain->load(again), TypingStreamMismatch);
}

TEST_F(FormattedValueTest, PictureThatDoesNotCompileIsATypingError) {
  uint8_t area[8];
  // The last error is kept between calls, so an earlier one must not satisfy the check below.
  clearTypingError();
  EXPECT_EQ(makePictureRef(area, "@bad"), nullptr);
  EXPECT_EQ(lastTypingError(), TypingWrongPicture);
}

TEST(FormattedValueWithDisplayPicturesTest, StringPictureActsAsTextOfTheFieldsWidth) {
  uint8_t record[10];
  FieldLayout field;
  field.type = TypeString;
  field.size = 10;
  field.picture = "@s10";
  auto ref = makeFieldRef(record, field);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->typeCode(), TypePicture);
  ref->fromText("Kowalski");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 10), "Kowalski  ");
  // The stored text has two trailing blanks that this one lacks, and the two still compare equal.
  auto text = makeTextValue("Kowalski");
  EXPECT_EQ(ref->compare(*text), 0);
  EXPECT_TRUE(ref->matchesField(field));
}

TEST(FormattedValueWithDisplayPicturesTest, NumericPictureFormatsAndDeformats) {
  uint8_t area[10];
  auto picture = makePictureRef(area, "@N10.2");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->size(), 10u);
  picture->setReal(-1234.5);
  EXPECT_EQ(picture->asReal(), -1234.5);
  // The fraction is cut toward zero, not rounded to -1235.
  EXPECT_EQ(picture->asLong(), -1234);
  auto decimal = makeValueRef(nullptr, TypeDecimal, 5, 2, true);
  decimal->fromText("-1234.5");
  EXPECT_EQ(decimal->compare(*picture), 0);
  picture->fromText(picture->toText());  // its own display form reads back
  EXPECT_EQ(decimal->compare(*picture), 0);
}

}  // namespace
}  // namespace qv
