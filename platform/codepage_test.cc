/*
 * Checks the code page tables against known bytes and by round trips. Translation is tested both
 * on tables built directly for a pair of pages and on the cached ones behind the current ANSI and
 * OEM pages. Those current pages are process-wide state: several tests expect 1250 and 852, so a
 * test that changes one has to put it back.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>


namespace qv::platform {
namespace {

TEST(CodePageTest, AnsiOemTablesRoundTrip) {
  for (auto [ansi, oem] : {std::pair{1250, 852}, std::pair{1252, 850}, std::pair{1252, 437}}) {
    auto there = translationTable(ansi, oem);
    auto back = translationTable(oem, ansi);
    for (int b = 0; b < 256; ++b) {
      // Getting every byte back also proves that both tables are permutations, since two bytes
      // sharing a target could not both return.
      ASSERT_EQ(back[there[b]], b) << ansi << "->" << oem << " byte " << b;
    }
  }
}

TEST(CodePageTest, PolishLettersTranslate) {
  // (Windows-1250 byte, code page 852 byte, character)
  struct {
    uint8_t ansi, oem;
    const char* utf8;
  } cases[] = {
      {0xB9, 0xA5, "ą"}, {0xA5, 0xA4, "Ą"}, {0xE6, 0x86, "ć"}, {0xEA, 0xA9, "ę"},
      {0xB3, 0x88, "ł"}, {0xA3, 0x9D, "Ł"}, {0xF1, 0xE4, "ń"}, {0xF3, 0xA2, "ó"},
      {0x9C, 0x98, "ś"}, {0x9F, 0xAB, "ź"}, {0xBF, 0xBE, "ż"}, {0xAF, 0xBD, "Ż"},
      {'A', 'A', "A"},
  };
  // The bytes listed above hold only for this pair of pages, so the test stops here if another is
  // set.
  ASSERT_EQ(ansiCodePage().number(), 1250);
  ASSERT_EQ(oemCodePage().number(), 852);
  for (const auto& c : cases) {
    EXPECT_EQ(ansiToOemTable()[c.ansi], c.oem) << c.utf8;
    EXPECT_EQ(oemToAnsiTable()[c.oem], c.ansi) << c.utf8;
    EXPECT_EQ(ansiCodePage().toUtf8(std::string(1, static_cast<char>(c.ansi))), c.utf8);
    EXPECT_EQ(oemCodePage().toUtf8(std::string(1, static_cast<char>(c.oem))), c.utf8);
  }
  char text[] = "\xA3\xF3\x64\x9F";  // "Łódź" in Windows-1250
  // Four letters are translated and the closing NUL is left alone, so text still ends correctly
  // when passed to toUtf8.
  ansiToOem(text, 4);
  EXPECT_EQ(oemCodePage().toUtf8(text), "Łódź");
  oemToAnsi(text, 4);
  EXPECT_EQ(ansiCodePage().toUtf8(text), "Łódź");
  // Texts of every length come back whole, short and long, and the empty text.
  for (const std::string utf8 : {"", "Ż", "Źdźbło", "Gęślą jaźń, żółć, łódź", "Zażółć gęślą jaźń i łódź na Wiśle, 2026"}) {
    std::string ansi;
    ASSERT_TRUE(ansiCodePage().fromUtf8(utf8, &ansi));
    EXPECT_EQ(ansiCodePage().toUtf8(ansi), utf8);
    // Tripling takes middling texts across the size of the stack buffer in toUtf8: "Źdźbło" is 6
    // bytes and needs at most 24, but 18 bytes may need 72, more than the 64 available.
    EXPECT_EQ(ansiCodePage().toUtf8(ansi + ansi + ansi), utf8 + utf8 + utf8);
  }
}

TEST(CodePageTest, CaseAndClasses) {
  const CodePage& cp = *CodePage::get(1250);
  struct {
    uint8_t byte, upper, lower, classes;
  } cases[] = {
      {'a', 'A', 'a', kClassLower | kClassAlpha},
      {'Z', 'Z', 'z', kClassUpper | kClassAlpha},
      {0xB9, 0xA5, 0xB9, kClassLower | kClassAlpha},  // ą
      {0xA3, 0xA3, 0xB3, kClassUpper | kClassAlpha},  // Ł
      {0xDF, 0xDF, 0xDF, kClassLower | kClassAlpha},  // ß has no single upper case
      {'7', '7', '7', kClassDigit},
      {' ', ' ', ' ', kClassSpace},
      {0xA0, 0xA0, 0xA0, kClassSpace},                // no-break space
      {',', ',', ',', kClassPunct},
      {0x84, 0x84, 0x84, kClassPunct},                // „
      {0x01, 0x01, 0x01, kClassControl},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp.toUpper(c.byte), c.upper) << int(c.byte);
    EXPECT_EQ(cp.toLower(c.byte), c.lower) << int(c.byte);
    // Compares the full set of flags, so an extra class fails as surely as a missing one.
    EXPECT_EQ(cp.classes(c.byte), c.classes) << int(c.byte);
  }
  const CodePage& oem = *CodePage::get(852);
  EXPECT_EQ(oem.toUpper(0xA5), 0xA4);  // ą -> Ą in code page 852
}

TEST(CodePageTest, Utf8Conversion) {
  const CodePage& cp = ansiCodePage();
  std::string bytes;
  EXPECT_TRUE(cp.fromUtf8("Zażółć gęślą jaźń", &bytes));
  EXPECT_EQ(cp.toUtf8(bytes), "Zażółć gęślą jaźń");
  // After the a come three sequences: the euro sign, a well-formed Chinese character that 1250
  // lacks, and the malformed byte FFh. Each yields one output byte, so eight bytes shrink to four.
  EXPECT_FALSE(cp.fromUtf8("a\xE2\x82\xAC\xE4\xB8\xAD\xFF", &bytes)) << "no such character";
  EXPECT_EQ(bytes, "a\x80??") << "the euro sign exists; the rest become '?'";
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_TRUE(cp.fromUtf8(cp.toUtf8(all), &bytes));
  EXPECT_EQ(bytes, all) << "every byte survives UTF-8, undefined ones too";
}

TEST(CodePageTest, SettableCodePages) {
  // 866 is not among the supported numbers, so the call is refused and the current page stays.
  EXPECT_FALSE(setOemCodePage(866));
  ASSERT_TRUE(setOemCodePage(850));
  EXPECT_EQ(ansiToOemTable()[0xE9], 0x82);  // é
  // Restores the default for the tests that share this process, and shows that the table follows
  // the page now set, not the one used last.
  ASSERT_TRUE(setOemCodePage(852));
  EXPECT_EQ(ansiToOemTable()[0xE9], 0x82);  // é sits at the same place in 852
  EXPECT_EQ(ansiToOemTable()[0xB9], 0xA5);
}

}  // namespace
}  // namespace qv::platform
