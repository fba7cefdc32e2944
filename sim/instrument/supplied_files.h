// The files supplied with the instrument (the font and the bitmaps under
// "/app/fct/"), generated at build time and placed into an instrument root
// here, so that the simulator and the tests read them where the instrument
// does.
#pragma once

#include <string>

namespace siminstrument
{

// Copies every generated file into the current instrument root, replacing
// older copies, and the shipped limits file where the root has none (copies, not links, so that a
// test damaging a file never reaches the build's own). False with `error` filled when no instrument
// is set up or a file cannot be copied.
bool InstallSuppliedFiles(std::string &error);

} // namespace siminstrument
