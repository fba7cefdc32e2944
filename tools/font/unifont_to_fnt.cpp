// Builds the instrument's font file from GNU Unifont's .hex source: 16 x 16
// cells for all 65536 code units, half-width glyphs in the left half of
// their cell, code points the source lacks left blank.
//
// usage: unifont_to_fnt <unifont.hex> <unicode.fnt>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kCellSide = 16;
constexpr uint32_t kRowBytes = kCellSide / 8;
// 2 bytes per row times 16 rows makes 32 bytes per cell, so the cell of code 0x41 starts at 65 *
// 32 = 2080 within the glyph data.
constexpr uint32_t kGlyphBytes = kRowBytes * kCellSide;
constexpr uint32_t kGlyphCount = 65536;
constexpr uint32_t kHeaderBytes = 32;

// Returns -1 for anything but a hex digit. The cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// An empty text passes and gives no bytes; PlaceGlyph then turns it down. After a failure bytes
// may hold the part already parsed, so callers must not use it.
bool ParseHexBytes(const std::string &text, std::vector<uint8_t> &bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// Places one source glyph (8 or 16 pixels wide, 16 rows) in its cell.
bool PlaceGlyph(const std::vector<uint8_t> &bytes, uint8_t *cell)
{
    // 16 bytes give 1 byte per row and 32 bytes give 2. With 1, only the first byte of each cell
    // row is written and the right half keeps the zeros main filled in.
    const size_t source_row_bytes = bytes.size() / kCellSide;
    if (bytes.size() % kCellSide != 0 || source_row_bytes < 1 || source_row_bytes > kRowBytes)
        return false;
    for (uint32_t row = 0; row < kCellSide; row++)
        memcpy(cell + row * kRowBytes, &bytes[row * source_row_bytes], source_row_bytes);
    return true;
}

void PutLe(uint8_t *p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each number is stored low byte first at a fixed offset. The last field gives the header's own
// size, which is where the glyph cells begin.
std::vector<uint8_t> Header(uint32_t file_size)
{
    std::vector<uint8_t> header(kHeaderBytes, 0);
    memcpy(header.data(), ".FNT", 4);
    PutLe(&header[4], file_size, 4);
    PutLe(&header[8], 1, 4);  // format
    PutLe(&header[12], 0, 2); // one unsegmented range
    PutLe(&header[14], 1, 2);
    PutLe(&header[16], kCellSide, 4);
    PutLe(&header[20], kCellSide, 4);
    PutLe(&header[24], kGlyphCount, 4);
    PutLe(&header[28], kHeaderBytes, 4);
    return header;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <unifont.hex> <unicode.fnt>\n", argv[0]);
        return 2;
    }
    FILE *source = fopen(argv[1], "r");
    if (source == nullptr) {
        perror(argv[1]);
        return 1;
    }
    // Zero filled up front, so a code point that gets no glyph stays a blank cell without extra
    // work.
    std::vector<uint8_t> glyphs(static_cast<size_t>(kGlyphCount) * kGlyphBytes, 0);
    char line[1024];
    unsigned long line_number = 0;
    unsigned long placed = 0;
    std::vector<uint8_t> bytes;
    while (fgets(line, sizeof(line), source) != nullptr) {
        line_number++;
        char *colon = strchr(line, ':');
        if (colon == nullptr)
            continue;
        *colon = '\0';
        char *end = nullptr;
        const unsigned long code = strtoul(line, &end, 16);
        std::string data(colon + 1);
        // fgets keeps the line ending, which would otherwise fail as a hex digit.
        while (!data.empty() && isspace(static_cast<unsigned char>(data.back())))
            data.pop_back();
        // end == line means no digits before the colon, and a nonzero *end means other text after
        // them. The data is parsed before the range check below, so a malformed line ends the run
        // even for a code that would be skipped.
        if (end == line || *end != '\0' || !ParseHexBytes(data, bytes)) {
            fprintf(stderr, "%s:%lu: not a glyph line\n", argv[1], line_number);
            fclose(source);
            return 1;
        }
        if (code >= kGlyphCount)
            continue; // beyond the 16-bit code units the instrument uses
        if (!PlaceGlyph(bytes, &glyphs[code * kGlyphBytes])) {
            fprintf(stderr, "%s:%lu: glyph is not 8 or 16 pixels by 16\n", argv[1], line_number);
            fclose(source);
            return 1;
        }
        placed++;
    }
    fclose(source);

    // 32 + 65536 * 32 = 2097184 bytes, whatever number of glyphs the source holds.
    const auto file_size = static_cast<uint32_t>(kHeaderBytes + glyphs.size());
    const std::vector<uint8_t> header = Header(file_size);
    // Opened only once the whole source has been read, so a bad source line leaves an existing
    // output file as it was.
    FILE *out = fopen(argv[2], "wb");
    if (out == nullptr) {
        perror(argv[2]);
        return 1;
    }
    const bool written = fwrite(header.data(), 1, header.size(), out) == header.size() &&
                         fwrite(glyphs.data(), 1, glyphs.size(), out) == glyphs.size();
    // Closing comes first so that it happens after a short write too, and a failed flush also
    // removes the incomplete file.
    if (fclose(out) != 0 || !written) {
        fprintf(stderr, "%s: write failed\n", argv[2]);
        remove(argv[2]);
        return 1;
    }
    printf("unifont_to_fnt: %lu glyphs placed in %u cells\n", placed, kGlyphCount);
    return 0;
}
