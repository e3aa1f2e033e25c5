// The system's font configuration, loaded before Qt first asks for a font. It is the
// configuration fontconfig's own start-up loads (the main file, what it includes, the
// font caches) without the rule-set templates fontconfig also reads then: the templates
// not in use (some twenty files here) only describe optional rules to configuration
// tools and take no part in choosing a font, yet reading them is over a third of the
// work of fontconfig's own start-up. Qt then finds the configuration in place.
#pragma once

namespace qv::tk::qt {

// Loads and installs the configuration once, before the first font is asked for; when it
// cannot be loaded this way, or FC_DEBUG asks for fontconfig's own reports, nothing is
// installed and fontconfig sets itself up as usual on first use.
void loadFontConfiguration();

}  // namespace qv::tk::qt
