// Screenshots compared pixel for pixel with the references kept in the
// source tree. A missing reference fails; a different picture writes the
// actual one and a difference picture next to the reference, so the
// change can be looked at and, if right, taken as the new reference.
#pragma once

#include <string>

namespace e2etest
{

// Empty when `actual` (a PNG) equals `<references>/<name>.png`; otherwise
// why not, with `<name>.actual.png` (and `<name>.diff.png` when both
// exist) written next to the reference.
std::string CompareWithReference(const std::string &actual, const std::string &references,
                                 const std::string &name);

} // namespace e2etest
