// station_probe: the test fixture's probes on the optical module's test
// points, guest side. The fixture runs on the host; what its probes measure
// follows the module's DACs, which live in the FPGA's registers inside this
// virtual machine. For each line "regs I J ..." (register indexes) from the
// host it reads those registers through "/dev/optic0", as the program does,
// and answers "I=V J=V ..." (hexadecimal values), or "error: REASON".
//
//   station_probe LINE
#include "include/optic_ioctl.h"
#include "tests/station/guest_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

constexpr const char *kOpticDevice = "/dev/optic0";

// The driver appears when the program has loaded it; until then every
// request is answered with an error and the fixture reads nothing.
std::string Answer(const std::string &request, int &optic)
{
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    if (verb != "regs")
        return "error: not a request: " + request;
    if (optic < 0)
        optic = open(kOpticDevice, O_RDWR | O_CLOEXEC);
    if (optic < 0)
        return std::string("error: ") + kOpticDevice + ": " + strerror(errno);
    std::ostringstream answer;
    unsigned index = 0;
    while (words >> std::hex >> index) {
        OPTARGUMENT arg = {};
        arg.usRegIndex = static_cast<unsigned short>(index);
        if (ioctl(optic, OPT_IOC_READ_REG, &arg) != 0)
            return "error: register " + std::to_string(index) + ": " + strerror(errno);
        answer << std::hex << index << "=" << arg.usRegValue << " ";
    }
    return answer.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: station_probe LINE\n");
        return 2;
    }
    const int line = open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0) {
        fprintf(stderr, "station_probe: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    station::MakeRaw(line);
    int optic = -1;
    std::string request;
    while (station::ReadLine(line, request)) {
        const std::string answer = Answer(request, optic) + "\n";
        if (!station::WriteAll(line, answer.data(), answer.size()))
            return 1;
    }
    return 0;
}
