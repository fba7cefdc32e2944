/*
 * Compares a screenshot with its stored reference pixel by pixel and reports the result as text,
 * where an empty string means a match. A missing reference or a different size counts as a failure
 * too. On failures past reading the PNGs, the screenshot is copied next to the references for
 * inspection.
 */
#include "tests/e2e/reference_screens.h"

#include "sim/screen/png_image.h"

#include <filesystem>

namespace e2etest
{
namespace
{

// The actual picture, dimmed, with every differing pixel in red.
simscreen::RgbImage Difference(const simscreen::RgbImage &actual,
                               const simscreen::RgbImage &reference)
{
    simscreen::RgbImage diff = actual;
    for (unsigned y = 0; y < actual.height; y++)
        for (unsigned x = 0; x < actual.width; x++) {
            uint32_t &pixel = diff.rgb[y * actual.width + x];
            // The shift quarters each channel, and the mask drops the bits that slid in from the
            // channel above: white 0xffffff becomes 0x3fffff, then 0x3f3f3f.
            pixel = actual.at(x, y) == reference.at(x, y) ? (pixel >> 2) & 0x3f3f3fu : 0xff0000u;
        }
    return diff;
}

} // namespace

std::string CompareWithReference(const std::string &actual, const std::string &references,
                                 const std::string &name)
{
    namespace fs = std::filesystem;
    const std::string reference = references + "/" + name + ".png";
    const std::string kept = references + "/" + name + ".actual.png";
    std::error_code ignored;
    // Must precede the copies below: copy_file does not overwrite by default, and with its error
    // ignored an earlier run's picture would stay.
    fs::remove(kept, ignored);
    fs::remove(references + "/" + name + ".diff.png", ignored);

    std::string error;
    const auto shown = simscreen::ReadPng(actual, error);
    if (!shown)
        return error;
    if (!fs::exists(reference)) {
        fs::copy_file(actual, kept, ignored);
        return "no reference " + reference + "; the screen is in " + kept;
    }
    const auto expected = simscreen::ReadPng(reference, error);
    if (!expected)
        return error;
    // Equal sizes let the loop below index both buffers with one i, and Difference read both
    // pictures at the same coordinates.
    if (shown->width != expected->width || shown->height != expected->height) {
        fs::copy_file(actual, kept, ignored);
        return reference + ": the screen is " + std::to_string(shown->width) + " x " +
               std::to_string(shown->height) + "; see " + kept;
    }
    unsigned differing = 0;
    for (size_t i = 0; i < shown->rgb.size(); i++)
        differing += shown->rgb[i] != expected->rgb[i];
    if (differing == 0)
        return std::string();
    fs::copy_file(actual, kept, ignored);
    simscreen::WritePng(references + "/" + name + ".diff.png", Difference(*shown, *expected),
                        error);
    return reference + ": " + std::to_string(differing) + " pixels differ; see " + kept +
           " and the difference " + name + ".diff.png";
}

} // namespace e2etest
