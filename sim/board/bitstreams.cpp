/*
 * Generates the FPGA files from a fixed table and puts them below the instrument's root.
 * install_bitstreams maps each path to the host, skips files that exist and writes what
 * bitstream_bytes makes for the others.
 */
#include "sim/board/bitstreams.h"

#include "platform/sim/sim_platform.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace simboard
{

const std::vector<BitstreamFile> &bitstream_files()
{
    static const std::vector<BitstreamFile> files = {
        {"/app/fct/k750fpga_LAT_LFE5U-45F.bit", "LFE5U-45F", 71234},
        {"/app/fct/k750fpga_XIN_LX16.bin", "XC6SLX16", 54321},
        {"/app/fct/k750fpga_XIN_LX25.bin", "XC6SLX25", 63210},
    };
    return files;
}

std::vector<uint8_t> bitstream_bytes(const BitstreamFile &file)
{
    const std::string header = std::string("K750 test bitstream for ") + file.part + "\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    // An FNV-1a hash of the header seeds the filler, so it depends on the part's name and is the
    // same at every call.
    uint32_t seed = 2166136261u;
    for (char c : header)
        seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
    while (bytes.size() < file.size) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after a few steps.
        bytes.push_back(static_cast<uint8_t>(seed >> 24));
    }
    // Matters only for a size below the header's length, where it cuts the header.
    bytes.resize(file.size);
    return bytes;
}

bool install_bitstreams()
{
    for (const BitstreamFile &file : bitstream_files()) {
        const std::filesystem::path host = simplat::host_path(file.path);
        if (host.empty())
            return false;
        std::error_code error;
        // Existence is enough: a file with other content is kept as it is.
        if (std::filesystem::exists(host, error))
            continue;
        std::filesystem::create_directories(host.parent_path(), error);
        const std::vector<uint8_t> bytes = bitstream_bytes(file);
        std::ofstream out(host, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            fprintf(stderr, "fctbench-sim: cannot write bitstream %s\n", host.c_str());
            return false;
        }
    }
    return true;
}

} // namespace simboard
