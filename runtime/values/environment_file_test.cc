/*
 * Checks how environment text becomes locale tables, from splitting lines into entries up to
 * publishing the result. The parsing and list tests use only returned values, and most of the
 * apply tests run a text over fresh default tables, so they need neither files nor shared state.
 * The load tests go through real files in a scratch directory, and they and the runtime text test
 * also touch process-wide state: the published tables, the registered texts or an environment
 * variable. Many expectations hold bytes of code page 1250, written through cp1250, with the OEM
 * tables indexed by the converted byte.
 */
#include "runtime/values/environment_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/env.h"
#include "runtime/values/locale_test_support.h"
#include "runtime/values/runtime_texts.h"

namespace qv {
namespace {

using testing::cp1250;

// Five entries survive. The key loses its inner spaces and is upper-cased, while the value keeps
// its leading space and loses the trailing " \t". In the VELAMPM value <65> gives A, << gives a
// single <, <66> gives B, and <300> (no byte value) and the unclosed <9 stay as written. The 0x1A
// byte ends VELLFN's value and hides VELMSG1.
TEST(EnvironmentFileTest, ParsesLines) {
  const std::string longKey(32, 'K');
  const std::string data = std::string("VELMONTH=a,b\r\n") +       // CR LF
                           " vel mon = x \t\n" +                   // spaces in the key
                           "NOEQUALS\r" +                          // no entry
                           "VEL\tCASE=x\n" +                       // control character
                           longKey + "=too long\n" +                // key over 31
                           std::string(31, 'k') + "=ok\n" +
                           "VELAMPM=<65><<<66>x<300><9\n" +         // escapes
                           "VELLFN=on\x1A" + "VELMSG1=after the end\n";
  const std::vector<EnvironmentEntry> entries = parseEnvironmentText(data);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].key, "VELMONTH");
  EXPECT_EQ(entries[0].value, "a,b");
  EXPECT_EQ(entries[1].key, "VELMON");
  EXPECT_EQ(entries[1].value, " x");
  EXPECT_EQ(entries[2].key, std::string(31, 'K'));
  EXPECT_EQ(entries[3].key, "VELAMPM");
  EXPECT_EQ(entries[3].value, "A<Bx<300><9");
  EXPECT_EQ(entries[4].key, "VELLFN");
}

// An overlong value is shortened, not rejected, and the 3976 characters left over must not turn up
// as a second entry.
TEST(EnvironmentFileTest, ValuesAreCutAt1024Characters) {
  const std::string data = "VELMSG7=" + std::string(5000, 'x') + "\n";
  const auto entries = parseEnvironmentText(data);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].value.size(), kMaxEnvironmentValue);
}

TEST(EnvironmentFileTest, SplitsLists) {
  // Only a value that starts with a quote is read as a quoted list. In say "hi" the quotes are
  // therefore plain characters, and in "x y" z,"p,q" the bare z is still an item. An empty value
  // gives one empty item, not an empty list, and a missing closing quote ends the item at the end
  // of the value.
  const struct {
    const char* value;
    bool splitCommas;
    std::vector<std::string> items;
  } cases[] = {
      {"a,b,c", true, {"a", "b", "c"}},
      {"a b,c", true, {"a b", "c"}},
      {"a,b", false, {"a,b"}},
      {"say \"hi\"", true, {"say \"hi\""}},
      {"\"x y\" z,\"p,q\"", true, {"x y", "z", "p,q"}},
      {"\"it\"\"s\"", true, {"it\"s"}},
      {"", true, {""}},
      {"\"unterminated", true, {"unterminated"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitEnvironmentList(c.value, c.splitCommas), c.items) << c.value;
  }
}

class EnvironmentApplyTest : public ::testing::Test {
 protected:
  // Starts from default tables on each call, so nothing carries over between calls. Tests that
  // need an earlier state call applyEnvironmentText on their own tables instead.
  LocaleTables apply(const std::string& text) {
    LocaleTables tables;
    applyEnvironmentText(tables, text);
    return tables;
  }
};

// Names are cut to fixed lengths: 12 characters for a month ("Marzec-with-"), 3 for a short month,
// 2 for a designator. A list shorter than the table leaves the later names at their defaults,
// hence "April". The comma in VELMSG2 stays, because a message is one text and not a list.
TEST_F(EnvironmentApplyTest, MonthsDesignatorsFlagsAndMessages) {
  LocaleTables t = apply(
      "VELMONTH=Styczen,Luty,Marzec-with-a-long-name\n"
      "VELMON=Sty,Lutego\n"
      "VELAMPM=rano,wieczor\n"
      "VELLFN=ON\n"
      "VELBUTTON=Tak,Nie\n"
      "VELMSG2=Brak pliku, sprawdz nazwe\n"
      "VELSYSTEMCHARSET=OEM\n"
      "UNKNOWN=ignored\n");
  EXPECT_EQ(t.monthNames[0], "Styczen");
  EXPECT_EQ(t.monthNames[2], "Marzec-with-");
  EXPECT_EQ(t.monthNames[3], "April");
  EXPECT_EQ(t.shortMonthNames[1], "Lut");
  EXPECT_EQ(t.shortMonthNames[2], "Mar");
  EXPECT_EQ(t.am, "ra");
  EXPECT_EQ(t.pm, "wi");
  EXPECT_TRUE(t.longFileNames);
  EXPECT_TRUE(t.systemCharset);
  EXPECT_EQ(t.messages.at(kButtonCaptionBase), "Tak");
  EXPECT_EQ(t.messages.at(kButtonCaptionBase + 1), "Nie");
  EXPECT_EQ(t.messages.at(2), "Brak pliku, sprawdz nazwe");
  EXPECT_EQ(t.messages.count(0), 0u);
}

TEST_F(EnvironmentApplyTest, WindowsDesignatorsComeFromIntl) {
  // The designators are set before the text is applied because VELAMPM=WINDOWS takes them from
  // tables.windows. They are cut to two characters like listed ones.
  LocaleTables t;
  t.windows.s1159 = "przed";
  t.windows.s2359 = "po";
  applyEnvironmentText(t, "VELAMPM=WINDOWS\n");
  EXPECT_EQ(t.am, "pr");
  EXPECT_EQ(t.pm, "po");
}

TEST_F(EnvironmentApplyTest, CollationSequence) {
  LocaleTables t = apply("VELCOLSEQ=BA\n");
  // Listed characters share out their own codes in the listed order: B comes first and takes 65, A
  // takes 66, and the unlisted C keeps 67.
  EXPECT_EQ(t.weight('B'), 'A');
  EXPECT_EQ(t.weight('A'), 'B');
  EXPECT_EQ(t.weight('C'), 'C');
  // Duplicates are dropped; commas belong to the sequence.
  t = apply("VELCOLSEQ=c,ac\n");
  EXPECT_LT(t.weight('c'), t.weight(','));
  EXPECT_LT(t.weight(','), t.weight('a'));
  // The OEM table gets the sequence in the OEM code page.
  const std::string sequence = cp1250("ąa");
  t = apply("VELCOLSEQ=" + sequence + "\n");
  // oemCollation is indexed by OEM byte, so the accented letter must be converted before the
  // lookup. The letter a has the same code in both pages.
  const auto& toOem = platform::ansiToOemTable();
  const auto ogonek = static_cast<uint8_t>(sequence[0]);
  EXPECT_LT(t.weight(ogonek), t.weight('a'));
  EXPECT_LT(t.oemCollation[toOem[ogonek]], t.oemCollation['a']);
  // An empty value restores the identity.
  applyEnvironmentText(t, "VELCOLSEQ=\n");
  EXPECT_EQ(t.weight(ogonek), ogonek);
  EXPECT_EQ(t.oemCollation['a'], 'a');
}

TEST_F(EnvironmentApplyTest, CompleteOrderOfThePrintableCodes) {
  // 222 distinct characters: the complete order of 32..126 followed by 128..254.
  std::string reversed;
  for (int c = 254; c >= 128; --c) reversed.push_back(static_cast<char>(c));
  for (int c = 126; c >= 32; --c) reversed.push_back(static_cast<char>(c));
  ASSERT_EQ(reversed.size(), 222u);
  // The value is quoted so that its commas, spaces and quotes stay characters.
  std::string quoted = "\"";
  for (char c : reversed) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  LocaleTables t = apply("VELCOLSEQ=" + quoted + "\n");
  // The n-th listed character gets the n-th code of 32..126, 128..254.
  EXPECT_EQ(t.weight(254), 32);
  EXPECT_EQ(t.weight(160), 126);  // 95th
  EXPECT_EQ(t.weight(159), 128);  // 96th
  EXPECT_EQ(t.weight(128), 159);
  EXPECT_EQ(t.weight(126), 160);
  EXPECT_EQ(t.weight(32), 254);
  // 127, 255 and the control codes lie outside the two ranges and were not listed, so they keep
  // their own weights.
  EXPECT_EQ(t.weight(127), 127);
  EXPECT_EQ(t.weight(255), 255);
  EXPECT_EQ(t.weight(31), 31);
}

TEST_F(EnvironmentApplyTest, EveryCollationIsAPermutation) {
  // The inputs aim at what could make two characters share a weight: 300 repeats of one letter,
  // accented letters whose OEM bytes differ, the WINDOWS keyword, and codes at the edges of the
  // printable ranges.
  const std::string sequences[] = {"BA", "zyx", cp1250("ĄąŁł"), "WINDOWS", std::string(300, 'q'),
                                   std::string("\xFF\x01\x80 ", 4)};
  for (const std::string& sequence : sequences) {
    LocaleTables t = apply("VELCOLSEQ=" + sequence + "\n");
    std::vector<bool> seen(256, false);
    std::vector<bool> seenOem(256, false);
    // 256 characters mark 256 slots, so a full count proves that no weight is used twice.
    for (int c = 0; c < 256; ++c) {
      seen[t.collation[c]] = true;
      seenOem[t.oemCollation[c]] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << sequence;
    EXPECT_EQ(std::count(seenOem.begin(), seenOem.end(), true), 256) << sequence;
  }
}

TEST_F(EnvironmentApplyTest, CasePairs) {
  const std::string upper = cp1250("ĄĆ");
  const std::string lower = cp1250("ąć");
  LocaleTables t = apply("VELCASE=" + upper + "," + lower + "\n");
  const auto bigA = static_cast<uint8_t>(upper[0]);
  const auto smallA = static_cast<uint8_t>(lower[0]);
  EXPECT_EQ(t.toLower(bigA), smallA);
  EXPECT_EQ(t.toUpper(smallA), bigA);
  EXPECT_TRUE(t.isUpper(bigA));
  EXPECT_TRUE(t.isLower(smallA));
  EXPECT_EQ(t.toUpper('q'), 'Q');  // ASCII keeps its pairs
  const auto bigL = static_cast<uint8_t>(cp1250("Ł")[0]);
  // Ł is in neither list, so it is no letter here. This shows that the lists themselves were used,
  // since the Windows pairs would include it.
  EXPECT_FALSE(t.isLetter(bigL));

  // Lists of different length take the Windows pairs.
  t = apply("VELCASE=" + upper + "," + lower.substr(0, 1) + "\n");
  EXPECT_EQ(t.toLower(bigL), static_cast<uint8_t>(cp1250("ł")[0]));
  EXPECT_TRUE(t.isUpper(bigL));
  t = apply("VELCASE=WINDOWS\n");
  EXPECT_EQ(t.toLower(bigL), static_cast<uint8_t>(cp1250("ł")[0]));
  // Pairs below 128 are not taken from the lists.
  t = apply("VELCASE=" + std::string("\xA5") + "1," + std::string("\xB9") + "2\n");
  // The second pair, 1 with 2, is skipped on its own; the first pair, 0xA5 with 0xB9, still takes
  // effect.
  EXPECT_EQ(t.toUpper('2'), '2');
  EXPECT_EQ(t.toUpper(0xB9), 0xA5);
  // An empty value restores the defaults.
  applyEnvironmentText(t, "VELCASE=\n");
  EXPECT_EQ(t.toUpper(0xB9), 0xB9);
  EXPECT_EQ(t.toUpper('a'), 'A');
}

TEST_F(EnvironmentApplyTest, Digraphs) {
  // Only items of exactly three characters count: the character itself and the two it stands for.
  // "xy" and "toolong" are skipped without leaving a gap, so "abc" becomes entry 1.
  LocaleTables t = apply("VELDIGRAPH=" + cp1250("ßss") + ",xy,abc,toolong\n");
  ASSERT_EQ(t.digraphCount, 2u);
  EXPECT_EQ(t.digraphs[0].character, 0xDF);
  EXPECT_EQ(t.digraphs[0].first, 's');
  EXPECT_EQ(t.digraphs[1].character, 'a');
  EXPECT_EQ(t.oemDigraphs[0].character, platform::ansiToOemTable()[0xDF]);
  std::string many = "VELDIGRAPH=";
  for (int i = 0; i < 20; ++i) many += std::string(1, static_cast<char>('A' + i)) + "xy,";
  t = apply(many + "\n");
  EXPECT_EQ(t.digraphCount, kMaxDigraphs);
}

TEST_F(EnvironmentApplyTest, OemCharsetConvertsValuesButNotTheSequence) {
  const std::string ansiName = cp1250("Łódź");
  std::string oemName = ansiName;
  platform::ansiToOem(oemName.data(), oemName.size());
  // If the conversion changed nothing, the month name check below would pass without any
  // conversion being done.
  ASSERT_NE(oemName, ansiName);
  // "óŁ" puts ó before Ł, against byte order in both code pages.
  const std::string ansiSequence = cp1250("óŁ");
  std::string oemSequence = ansiSequence;
  platform::ansiToOem(oemSequence.data(), oemSequence.size());
  LocaleTables t =
      apply("VELCHARSET=OEM\nVELMONTH=" + oemName + "\nVELCOLSEQ=" + oemSequence + "\n");
  EXPECT_TRUE(t.oem);
  EXPECT_EQ(t.monthNames[0], ansiName);
  const auto oemO = static_cast<uint8_t>(oemSequence[0]);
  const auto oemL = static_cast<uint8_t>(oemSequence[1]);
  const auto ansiO = static_cast<uint8_t>(ansiSequence[0]);
  const auto ansiL = static_cast<uint8_t>(ansiSequence[1]);
  // Both bytes of ó must be above those of Ł. Otherwise the untouched identity tables would
  // already give the expected order.
  ASSERT_GT(oemO, oemL);
  ASSERT_GT(ansiO, ansiL);
  EXPECT_LT(t.oemCollation[oemO], t.oemCollation[oemL]);
  EXPECT_LT(t.collation[ansiO], t.collation[ansiL]);
  t = apply("VELCHARSET=WINDOWS\n");
  EXPECT_FALSE(t.oem);
}

TEST(CollationStateTest, SavesAndRestoresInItsStoredLayout) {
  LocaleTables t;
  applyEnvironmentText(t, "VELCOLSEQ=BA\nVELCASE=WINDOWS\nVELDIGRAPH=" + cp1250("ßss") + "\n");
  uint8_t state[kCollationStateSize];
  t.saveCollationState(state);
  // Swapping A and B is its own inverse, so this byte is the same whether the block holds weights
  // or the characters in weight order.
  EXPECT_EQ(state[size_t{'A'}], 'B');
  EXPECT_EQ(state[512 + 'A'], 'a');
  EXPECT_EQ(state[768 + 'a'], LocaleLower);
  // Digraphs start at 1024 and take four bytes each. The zero character at 1028 marks the second
  // slot as empty.
  EXPECT_EQ(state[1024], 0xDF);
  EXPECT_EQ(state[1025], 's');
  EXPECT_EQ(state[1028], 0);
  LocaleTables restored;
  restored.restoreCollationState(state);
  EXPECT_EQ(restored.collation, t.collation);
  EXPECT_EQ(restored.caseTable, t.caseTable);
  EXPECT_EQ(restored.classFlags, t.classFlags);
  EXPECT_EQ(restored.digraphCount, 1u);
  EXPECT_EQ(restored.oemDigraphs[0].character, t.oemDigraphs[0].character);
}

// A scratch directory under $TMPDIR.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = platform::tempDirectory() + "/qv_values_XXXXXX";
    // mkdtemp writes the final name into pattern itself. On failure path_ stays empty, which keeps
    // the destructor from removing anything.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    // The error_code overload reports a failed removal without throwing a filesystem error out of
    // the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(LoadEnvironmentTest, LoadsOnRequestAndReportsAMissingFile) {
  // loadEnvironment publishes tables for the whole process, so the guard is in place before the
  // first load.
  testing::LocaleGuard guard;
  ScratchDirectory dir;
  const std::string path = dir.file("TEST.ENV");
  ASSERT_EQ(platform::Env::current().appendToFile(path, "VELMSG4101=Uszkodzony plik\nVELCOLSEQ=BA\n"), 0);
  EXPECT_EQ(loadEnvironment(path), 0);
  EXPECT_EQ(runtimeText(4101), "Uszkodzony plik");
  EXPECT_EQ(collationWeight('A'), 'B');
  EXPECT_EQ(loadEnvironment(dir.file("MISSING.ENV")), 2);
  EXPECT_EQ(collationWeight('A'), 'B');  // unchanged
  EXPECT_EQ(loadEnvironment("windows"), 0);
  // In byte order B (66) precedes a (97), and the BA sequence lowers B further, so this holds only
  // once the Windows collation has replaced it. The lower-case name shows that the keyword's case
  // does not matter.
  EXPECT_LT(collationWeight('a'), collationWeight('B'));
}

TEST(LoadEnvironmentTest, IntlSettingsComeFromTheMainProfile) {
  ScratchDirectory dir;
  const std::string ini = dir.file("win.ini");
  ASSERT_EQ(platform::Env::current().appendToFile(
                ini, "[intl]\niTime=1\ns1159=rano\nsShortDate=dd.MM.yyyy\n"),
            0);
  const char* previous = ::getenv("QV_WIN_INI");
  // The old value is copied before setenv, which may invalidate the pointer from getenv.
  // Afterwards previous serves only to tell an unset variable from an empty one.
  std::string saved = previous ? previous : "";
  ::setenv("QV_WIN_INI", ini.c_str(), 1);
  LocaleTables t;
  readIntlSettings(t);
  if (previous) {
    ::setenv("QV_WIN_INI", saved.c_str(), 1);
  } else {
    ::unsetenv("QV_WIN_INI");
  }
  EXPECT_EQ(t.windows.iTime, 1);
  // iTLzero, s2359 and sLongDate are not in the file, so these expectations are the built-in
  // defaults.
  EXPECT_EQ(t.windows.iTLzero, 1);
  EXPECT_EQ(t.windows.s1159, "rano");
  EXPECT_EQ(t.windows.s2359, "PM");
  EXPECT_EQ(t.windows.sShortDate, "dd.MM.yyyy");
  EXPECT_EQ(t.windows.sLongDate, "ddd', 'MMMM' 'dd', 'yyyy");
}

TEST(LoadEnvironmentTest, EnvironmentFileSitsBesideTheProgram) {
  const std::string path = environmentFilePath();
  // With a shorter path, size() - 4 would wrap around and substr would throw.
  ASSERT_GE(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), ".ENV");
  // The path comes from the running module, so this depends on the name of the test program.
  EXPECT_NE(path.find("qv_values_tests"), std::string::npos);
}

TEST(RuntimeTextTest, OverridesComeFirst) {
  testing::LocaleGuard guard;
  registerRuntimeText(90001, "resource text");
  EXPECT_EQ(runtimeText(90001), "resource text");
  // Works on a copy of the published tables; the override takes effect only when setLocaleTables
  // publishes it.
  LocaleTables t = localeTables();
  applyEnvironmentText(t, "VELMSG90001=override\n");
  setLocaleTables(t);
  EXPECT_EQ(runtimeText(90001), "override");
  // The text starts non-empty to show that a failed lookup clears it.
  std::string text = "x";
  EXPECT_FALSE(findRuntimeText(90002, &text));
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace qv
