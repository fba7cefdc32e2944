// The chart library (from the npm registry, at build time) and the page's
// own script and style, built into the program.
#pragma once

#include <string_view>

namespace fctreport
{

std::string_view VegaScript();
std::string_view VegaLiteScript();
std::string_view VegaEmbedScript();
std::string_view PageScript();
std::string_view PageStyle();

} // namespace fctreport
