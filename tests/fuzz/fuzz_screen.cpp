#include "tests/fuzz/fuzz_screen.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

GUIFBMAP *FuzzScreen(unsigned int uiPixelBits)
{
    static std::vector<unsigned char> memory(800 * 480 * 4);
    static GUIFBMAP map;
    map.uiHorRes = map.uiHorDisp = 800;
    map.uiVerRes = map.uiVerDisp = 480;
    map.uiPixelBits = uiPixelBits;
    map.uiBufSize = static_cast<unsigned int>(800 * 480 * (uiPixelBits / 8));
    map.pMapBuff = map.pFbEntry = memory.data();
    map.iDevType = GUIFB_DIRECT;
    SetCurrFbmap(&map);
    return &map;
}

namespace
{

std::string g_path;

void RemoveFuzzFile()
{
    unlink(g_path.c_str());
}

} // namespace

const char *FuzzFile(const uint8_t *data, size_t size, const char *suffix)
{
    if (g_path.empty()) {
        const char *tmp = getenv("TMPDIR");
        g_path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fct-fuzz-" +
                 std::to_string(getpid()) + suffix;
        atexit(RemoveFuzzFile);
    }
    const std::string &path = g_path;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        perror(path.c_str());
        abort();
    }
    if (size != 0 && fwrite(data, 1, size, file) != size) {
        perror(path.c_str());
        abort();
    }
    fclose(file);
    return path.c_str();
}

void SilenceStandardOutput()
{
    if (freopen("/dev/null", "w", stdout) == nullptr)
        perror("/dev/null");
}
