// The font configuration the desktop back end loads must choose the fonts fontconfig's own
// start-up chooses: the same file for every kind of request, and the same list of fonts.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <string>

#include "toolkit/qt/font_configuration.h"

namespace qv::tk::qt {
namespace {

std::string matchedFile(FcConfig* config, const char* request) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
  if (pattern == nullptr) return "(unparsed)";
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string file = "(none)";
  FcChar8* name = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch)
    file = reinterpret_cast<const char*>(name);
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

int fontCount(FcConfig* config) {
  FcPattern* all = FcPatternCreate();
  FcObjectSet* fields = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fonts = FcFontList(config, all, fields);
  const int count = fonts != nullptr ? fonts->nfont : -1;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(fields);
  FcPatternDestroy(all);
  return count;
}

// The configuration files fontconfig knows of, read for rules or only for their description.
int knownFiles(FcConfig* config) {
  FcConfigFileInfoIter it;
  FcConfigFileInfoIterInit(config, &it);
  int count = 0;
  do {
    FcChar8* name = nullptr;
    FcChar8* description = nullptr;
    FcBool enabled = FcFalse;
    if (FcConfigFileInfoIterGet(config, &it, &name, &description, &enabled)) ++count;
    if (name != nullptr) FcStrFree(name);
    if (description != nullptr) FcStrFree(description);
  } while (FcConfigFileInfoIterNext(config, &it));
  return count;
}

TEST(FontConfiguration, ChoosesTheFontsOfFontconfigsOwnStartUp) {
  loadFontConfiguration();  // the desktop back end did it already; again changes nothing
  FcConfig* ours = FcConfigGetCurrent();
  FcConfig* theirs = FcInitLoadConfigAndFonts();
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_GT(fontCount(ours), 0);
  EXPECT_EQ(fontCount(ours), fontCount(theirs));
  // Ours is the lean one: the templates not in use were not read.
  EXPECT_LT(knownFiles(ours), knownFiles(theirs));
  const char* requests[] = {
      "MS Sans Serif:pixelsize=11",  // the window font, which a Linux desktop does not have
      "sans-serif",
      "serif:bold",
      "monospace:italic",
      "Arial",
      "Times New Roman:weight=200",
      "DejaVu Sans:lang=pl",
      "Courier New",
  };
  for (const char* request : requests) EXPECT_EQ(matchedFile(ours, request), matchedFile(theirs, request)) << request;
  FcConfigDestroy(theirs);
}

}  // namespace
}  // namespace qv::tk::qt
