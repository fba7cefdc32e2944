// The three FPGA bitstream files of the instrument, as generated test
// files: a header naming the FPGA, then deterministic filler bytes. Their
// sizes differ and are not whole chunks of the download, so a test can
// tell which one reached the FPGA and that the last partial chunk came too.
#pragma once

#include <string>
#include <vector>

namespace simboard
{

struct BitstreamFile {
    const char *path; // instrument path
    const char *part;
    size_t size;
};

const std::vector<BitstreamFile> &bitstream_files();

// Writes every bitstream file that is missing below the instrument root.
// False (with a message) when one cannot be written.
bool install_bitstreams();

// The generated content of a bitstream file.
std::vector<uint8_t> bitstream_bytes(const BitstreamFile &file);

} // namespace simboard
