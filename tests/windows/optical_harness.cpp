/*
 * Drives the optical windows by touch and compares the screen and the module's stored record with
 * what a test expects. One table gives both the place to tap and the title to wait for. The wrap
 * check looks at the screen once and leaves repeating to its callers, while the button check waits
 * by itself. Records pass through the driver, but the EEPROM check reads the simulator's file
 * directly.
 */
#include "tests/windows/optical_harness.h"

#include "platform/platform.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <vector>

namespace windows_test
{

// Icons 1 and 2 open windows with the same title, so the title alone doesn't tell them apart. Taps
// land 40 inside the corner: icon 1 at (390, 160).
const MenuIcon kMenuIcons[6] = {
    {0, 0, "", "", "", ""},
    {350, 120, "OPM_Adjust", "/app/fct/bitmap/ico_1.bmp", "/app/fct/bitmap/ico_1_press.bmp",
     "OPM Adjust"},
    {550, 120, "OPT_Adjust", "/app/fct/bitmap/ico_2.bmp", "/app/fct/bitmap/ico_2_press.bmp",
     "OPM Adjust"},
    {150, 120, "OPM_FCT", "/app/fct/bitmap/ico_3.bmp", "/app/fct/bitmap/ico_3_press.bmp",
     "OPM FCT"},
    {150, 270, "APD_Adjust", "/app/fct/bitmap/ico_4.bmp", "/app/fct/bitmap/ico_4_press.bmp",
     "APD Adjust"},
    {350, 270, "E2PROM", "/app/fct/bitmap/ico_7.bmp", "/app/fct/bitmap/ico_7_press.bmp", "E2PROM"},
};

bool OpticalTest::OpenOpticalMenu()
{
    return StartProgram() && Navigate([this] { scenario_.Tap(540, 210); }, "OPM  testV20150629");
}

bool OpticalTest::OpenFromMenu(int icon)
{
    const MenuIcon &Icon = kMenuIcons[icon];
    return Navigate([&] { scenario_.Tap(Icon.x + 40, Icon.y + 40); }, Icon.title);
}

bool OpticalTest::WrappedShown(const std::string &text, unsigned x, unsigned y, unsigned w,
                               unsigned h, unsigned colour) const
{
    constexpr unsigned kGlyphHeight = 16;
    constexpr unsigned kLineStep = 18; // the glyph and its two gaps
    std::string rest = text;
    // Only lines whose full glyph height fits are compared: a height of 90 gives five (the last
    // ends at 88), 24 gives one. Text left over is not checked.
    for (unsigned line_y = y; !rest.empty() && line_y + kGlyphHeight <= y + h;
         line_y += kLineStep) {
        // At least one glyph per line, so the loop advances even when a glyph is wider than the
        // label.
        size_t fits = 1;
        while (fits < rest.size() && scenario_.TextWidth(rest.substr(0, fits + 1)) <= w)
            fits++;
        if (!scenario_.TextShownAt(rest.substr(0, fits), x, line_y, colour))
            return false;
        rest.erase(0, fits);
    }
    return true;
}

bool OpticalTest::ButtonShows(unsigned x, unsigned y, const char *bitmap, const std::string &label,
                              unsigned label_x, unsigned colour)
{
    // Only the bitmap's top 9 rows are compared, because the label starts right below them.
    return Eventually([&] {
        return scenario_.PictureShownAt(bitmap, x, y, 105, 9) &&
               scenario_.TextCentredIn(label, label_x, y + 9, 95, colour);
    });
}

namespace
{

// One transfer of the whole record at position 0 of the parameter area.
template <typename Transfer> bool RecordTransfer(Transfer transfer)
{
    const int fd = plat_open("/dev/optic0", O_RDWR);
    if (fd < 0)
        return false;
    // A failed seek skips the transfer, and a short transfer counts as failure.
    const bool bDone = plat_lseek(fd, 0, SEEK_SET) == 0 &&
                       transfer(fd) == static_cast<ssize_t>(sizeof(OPM_TUNING));
    plat_close(fd);
    return bDone;
}

} // namespace

bool OpticalTest::StoreRecord(const OPM_TUNING &Tunning)
{
    return RecordTransfer([&](int fd) { return plat_write(fd, &Tunning, sizeof(Tunning)); });
}

bool OpticalTest::ReadRecord(OPM_TUNING &Tunning)
{
    return RecordTransfer([&](int fd) { return plat_read(fd, &Tunning, sizeof(Tunning)); });
}

bool OpticalTest::EepromFileHolds(const OPM_TUNING &Tunning) const
{
    // A missing file reads as empty and gives false; the record may lie at any position.
    std::ifstream file(scenario_.root() + "/sim/opm_eeprom.bin", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const char *pRecord = reinterpret_cast<const char *>(&Tunning);
    return std::search(bytes.begin(), bytes.end(), pRecord, pRecord + sizeof(Tunning)) !=
           bytes.end();
}

} // namespace windows_test
