/*
 * Keeps the screens and served files in static storage, so successive inputs reuse them.
 */
#include "tests/fuzz/fuzz_screen.h"

#include "platform/sim/memory_file.h"
#include "tests/gui/draw/memory_screen.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

GUIFBMAP *FuzzScreen(unsigned int uiPixelBits)
{
    static MemoryScreen screens[] = {{800, 480, 8}, {800, 480, 16}, {800, 480, 24}, {800, 480, 32}};
    // Depth 8 gives index 0 and 32 gives 3; a depth below 8 or above 39 would index outside the
    // array.
    MemoryScreen &screen = screens[uiPixelBits / 8 - 1];
    screen.MakeCurrent();
    return screen.map();
}

const char *FuzzFile(const uint8_t *data, size_t size, const char *suffix)
{
    struct Served {
        std::string path;
        std::shared_ptr<simplat::MemoryFile> file;
    };
    static std::map<std::string, Served> served;
    Served &entry = served[suffix];
    // Only a suffix's first use registers a device. Later calls replace the contents, and the
    // returned name stays valid because map entries do not move.
    if (!entry.file) {
        entry.path = std::string("/fuzz/input") + suffix;
        entry.file = std::make_shared<simplat::MemoryFile>();
        simplat::add_device(entry.path, entry.file);
    }
    entry.file->set_contents(data, size);
    return entry.path.c_str();
}

void SilenceStandardOutput()
{
    if (freopen("/dev/null", "w", stdout) == nullptr)
        perror("/dev/null");
}
