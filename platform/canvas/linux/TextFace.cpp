#include "platform/canvas/TextFace.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace platform {

namespace {

void WarnOfFont(const std::string& message) {
  std::fprintf(stderr, "morvi: warning: %s\n", message.c_str());
}

}  // namespace

TFontFace LookUpTextFace() {
  TFontFace face;
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
  FcPattern* match = nullptr;
  if (config != nullptr && pattern != nullptr) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    match = FcFontMatch(config, pattern, &result);
  }
  FcChar8* file = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    face.File = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.Index = index;
    FcLangSet* langs = nullptr;
    face.Japanese =
        FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
  }
  if (match != nullptr) FcPatternDestroy(match);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  if (config != nullptr) FcConfigDestroy(config);

  if (face.File.empty()) {
    WarnOfFont("no font found; text is not drawn");
  } else if (!face.Japanese) {
    WarnOfFont("no Japanese font found (install fonts-ipafont-gothic); text is drawn with " +
               face.File);
  }
  return face;
}

}  // namespace platform
