// The program keeps its pictures converted; a supplied picture written
// anew while it runs shows on the next paint all the same.
#include "platform/sim/sim_platform.h"
#include "tests/program/program_harness.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace
{

class PictureReplaced : public program_test::ProgramTest
{
  protected:
    // Writes the bytes of one supplied picture over another, in place.
    static void CopyOver(const std::string &from, const std::string &to)
    {
        std::ifstream in(simplat::host_path(from), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << from;
        std::ofstream out(simplat::host_path(to), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << to;
    }
};

TEST_F(PictureReplaced, TheNextPaintShowsTheNewPicture)
{
    ASSERT_TRUE(StartProgram());
    const std::string icon = "/app/fct/bitmap/ico_2.bmp";
    ASSERT_TRUE(ShowsPicture(icon, 200, 170, 80, 80));
    // Another icon of the same size: only the file's time tells them apart.
    CopyOver("/app/fct/bitmap/ico_4.bmp", icon);

    ASSERT_TRUE(Navigate([this] { Touch(540, 210); }, "OPM  testV20150629"));
    ASSERT_TRUE(Back("MainBoard  testV20150629"));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/ico_4.bmp", 200, 170, 80, 80));
}

} // namespace
