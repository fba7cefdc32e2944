// Turns a rendered picture (binary PPM, 8 bits per component) into one of
// the instrument's BMP files. Depths 8 and 1 take their colour table from
// the colours the picture uses, so the picture must already be reduced to
// at most 256 or 2 colours.
//
// usage: ppm_to_bmp <in.ppm> <24|8|1> <out.bmp>
#include "tools/bitmaps/bmp_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{

// Collects the next whitespace-separated header word, dropping text from a # to the end of its
// line. Exactly one whitespace character after the word is consumed, so after the fourth call in
// ReadPpm the file stands on the first pixel byte. End of file still counts as success if a word
// was begun.
bool ReadToken(FILE *file, std::string &token)
{
    token.clear();
    int c;
    while ((c = fgetc(file)) != EOF) {
        if (c == '#') {
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
        } else if (isspace(c)) {
            if (!token.empty())
                return true;
        } else {
            token.push_back(static_cast<char>(c));
        }
    }
    return !token.empty();
}

// Leaves RGB triples in pixels whatever picture.depth says; Index converts them afterwards for the
// palette depths.
bool ReadPpm(const char *path, BmpPicture &picture, std::string &error)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        error = std::string(path) + ": cannot open";
        return false;
    }
    std::string magic, width, height, maxval;
    const bool header = ReadToken(file, magic) && ReadToken(file, width) &&
                        ReadToken(file, height) && ReadToken(file, maxval);
    if (!header || magic != "P6" || maxval != "255") {
        fclose(file);
        error = std::string(path) + ": not an 8-bit binary PPM";
        return false;
    }
    picture.width = static_cast<uint32_t>(strtoul(width.c_str(), nullptr, 10));
    picture.height = static_cast<uint32_t>(strtoul(height.c_str(), nullptr, 10));
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    const size_t got = fread(picture.pixels.data(), 1, picture.pixels.size(), file);
    fclose(file);
    // A zero width or height, which strtoul also yields for a word without digits, leaves pixels
    // empty and is refused here too.
    if (got != picture.pixels.size() || picture.pixels.empty()) {
        error = std::string(path) + ": pixel data too short";
        return false;
    }
    return true;
}

// Integer weights that add up to 1000, so white gives 255000 and pure red 76245. The scale does
// not matter, as Index only compares the results.
unsigned int Luma(uint32_t rgb)
{
    return 299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF);
}

uint32_t PixelRgb(const BmpPicture &picture, size_t i)
{
    return static_cast<uint32_t>(picture.pixels[3 * i]) << 16 |
           static_cast<uint32_t>(picture.pixels[3 * i + 1]) << 8 | picture.pixels[3 * i + 2];
}

// Replaces the RGB pixels by indices into a table of the colours used,
// darkest first, so that a two-colour picture sets its bits in the
// lighter colour.
bool Index(BmpPicture &picture, size_t limit, std::string &error)
{
    // The first pass stores 0 as a placeholder for each new colour; the real index is known only
    // after sorting.
    std::map<uint32_t, uint8_t> index;
    std::vector<uint32_t> colours;
    const size_t count = picture.pixels.size() / 3;
    for (size_t i = 0; i < count; i++) {
        const uint32_t rgb = PixelRgb(picture, i);
        if (index.emplace(rgb, 0).second)
            colours.push_back(rgb);
        // Stops at the first colour too many, and keeps the indices within uint8_t, since main
        // passes a limit of 256 at most.
        if (colours.size() > limit) {
            error = "picture has more than " + std::to_string(limit) + " colours";
            return false;
        }
    }
    // Colours of equal brightness keep the order in which the picture first uses them. With black
    // and white, black becomes index 0 and white index 1.
    std::stable_sort(colours.begin(), colours.end(),
                     [](uint32_t a, uint32_t b) { return Luma(a) < Luma(b); });
    for (size_t i = 0; i < colours.size(); i++)
        index[colours[i]] = static_cast<uint8_t>(i);
    // Built apart from picture.pixels, because PixelRgb still reads the RGB bytes during this
    // pass.
    std::vector<uint8_t> indices(count);
    for (size_t i = 0; i < count; i++) {
        const uint32_t rgb = PixelRgb(picture, i);
        indices[i] = index[rgb];
    }
    picture.palette = colours;
    picture.pixels = std::move(indices);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s <in.ppm> <24|8|1> <out.bmp>\n", argv[0]);
        return 2;
    }
    BmpPicture picture;
    picture.depth = static_cast<unsigned int>(atoi(argv[2]));
    std::string error;
    bool ok = ReadPpm(argv[1], picture, error);
    // Depths other than 24 and 8 get the two-colour limit; one that is not 1 either is refused
    // later by EncodeBmp.
    if (ok && picture.depth != 24)
        ok = Index(picture, picture.depth == 8 ? 256 : 2, error);
    if (ok)
        ok = WriteBmpFile(picture, argv[3], error);
    if (!ok) {
        fprintf(stderr, "ppm_to_bmp: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
