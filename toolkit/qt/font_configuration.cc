#include "toolkit/qt/font_configuration.h"

#include <fontconfig/fontconfig.h>

#include "platform/process.h"

namespace qv::tk::qt {
namespace {

// fontconfig's own start-up falls back on a cache directory of its choosing when the
// configuration names none; that case is left to it.
bool namesCacheDirectory(FcConfig* config) {
  FcStrList* dirs = FcConfigGetCacheDirs(config);
  if (dirs == nullptr) return false;
  const bool any = FcStrListNext(dirs) != nullptr;
  FcStrListDone(dirs);
  return any;
}

bool load() {
  // FC_DEBUG is read by fontconfig's own start-up alone: whoever sets it gets that.
  if (platform::environmentVariable("FC_DEBUG").has_value()) return false;
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return false;
  // The main file (FONTCONFIG_FILE, else the system's), with complaints about it shown.
  if (!FcConfigParseAndLoad(config, nullptr, FcTrue) || !namesCacheDirectory(config) ||
      !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
    FcConfigDestroy(config);
    return false;
  }
  // Installing it took a reference of its own (fontconfig 2.14 on; this one is verified
  // there); ours goes, so that the configuration goes when fontconfig lets it go.
  if (FcGetVersion() >= 21400) FcConfigDestroy(config);
  return true;
}

}  // namespace

void loadFontConfiguration() {
  static const bool loaded = load();
  (void)loaded;  // a configuration that did not load is fontconfig's own to set up
}

}  // namespace qv::tk::qt
