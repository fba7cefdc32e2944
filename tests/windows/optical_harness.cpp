#include "tests/windows/optical_harness.h"

namespace windows_test
{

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
    return StartProgram() && Navigate([this] { Touch(540, 210); }, "OPM  testV20150629");
}

bool OpticalTest::OpenFromMenu(int icon)
{
    const MenuIcon &Icon = kMenuIcons[icon];
    return Navigate([&] { Touch(Icon.x + 40, Icon.y + 40); }, Icon.title);
}

bool OpticalTest::ShowsWrapped(const std::string &text, unsigned x, unsigned y, unsigned w,
                               unsigned colour)
{
    return Eventually([&] {
        // A text wider than its label is laid out from the left edge as a
        // centred one is.
        return scenario_.TextWidth(text) + 2 < w ? scenario_.TextShownAt(text, x, y, colour)
                                                 : scenario_.TextCentredIn(text, x, y, w, colour);
    });
}

bool OpticalTest::ButtonShows(unsigned x, unsigned y, const char *bitmap, const std::string &label,
                              unsigned label_x, unsigned colour)
{
    return Eventually([&] {
        return scenario_.PictureShownAt(bitmap, x, y, 105, 9) &&
               scenario_.TextCentredIn(label, label_x, y + 9, 95, colour);
    });
}

} // namespace windows_test
