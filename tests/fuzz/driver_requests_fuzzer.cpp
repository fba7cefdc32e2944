// Sequences of the application's requests on "/dev/optic0" with arbitrary
// arguments: ioctls (the four requests, the no-op and codes of any type,
// with a record, a short buffer or none), seeks from any base, reads and
// writes of any count into buffers of exactly that size or shorter, and
// the kernel's allocations or user copies failing at a chosen call.
//
// The module is loaded once from an EEPROM holding a stored record; an
// input that wrote through the driver has the EEPROM put back and the
// module loaded again before the next one, so that every input starts
// from the same state. Input: 6-byte requests [kind][a][b][c][d][e].
#include "tests/fuzz/fuzz_module.h"

#include "include/optic_ioctl.h"
#include "platform/platform.h"
#include "sim/kernel/sim_kernel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr off_t kAreaSize = 0x6C00;

// The EEPROM the module starts every input from.
std::vector<uint8_t> &StartingImage()
{
    static std::vector<uint8_t> image;
    return image;
}

bool g_Dirty = false;

void Check(bool holds, const char *what)
{
    if (!holds) {
        fprintf(stderr, "driver_requests_fuzzer: %s\n", what);
        abort();
    }
}

// A buffer of exactly `bytes` (at least one) on the heap, so that the
// address sanitizer poisons what lies past it: a copy beyond it is the
// user copy fault the driver must report.
std::unique_ptr<uint8_t[]> Buffer(size_t bytes)
{
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes == 0 ? 1 : bytes]());
}

uint16_t Word(uint8_t high, uint8_t low)
{
    return static_cast<uint16_t>(high << 8 | low);
}

void Request(int fd, const uint8_t *r)
{
    const uint16_t ab = Word(r[1], r[2]);
    const uint16_t cd = Word(r[3], r[4]);
    const uint8_t e = r[5];
    switch (r[0] % 10) {
    case 0: // register read or write, into the record or a buffer too short for it
    case 1: {
        const size_t bytes = e & 1 ? sizeof(OPTARGUMENT) - (e >> 1) % 4 : sizeof(OPTARGUMENT);
        auto record = Buffer(bytes);
        const OPTARGUMENT arg = {ab, cd};
        memcpy(record.get(), &arg, bytes);
        plat_ioctl(fd, r[0] % 10 == 0 ? OPT_IOC_READ_REG : OPT_IOC_WRITE_REG,
                   e & 2 ? nullptr : record.get());
        break;
    }
    case 2: { // samples: any count, into a buffer of that many or fewer
        const int32_t count = static_cast<int16_t>(ab) * (e & 0x80 ? 3 : 1);
        const size_t wanted = count > 0 ? static_cast<size_t>(count) * 2 : 0;
        const size_t short_by = e & 1 ? (e >> 1) % 8 : 0;
        auto samples = Buffer(wanted > short_by ? wanted - short_by : 0);
        OPTARG_DAT arg = {count, reinterpret_cast<uint16_t *>(e & 2 ? nullptr : samples.get())};
        auto record = Buffer(sizeof(arg));
        memcpy(record.get(), &arg, sizeof(arg));
        plat_ioctl(fd, OPT_IOC_READ_DATA, e & 4 ? nullptr : record.get());
        break;
    }
    case 3: { // the temperature, into an int or nothing
        auto value = Buffer(sizeof(int));
        plat_ioctl(fd, OPT_IOC_GET_TEMP, e & 1 ? nullptr : value.get());
        break;
    }
    case 4: { // any code: mostly of the driver's own type
        const uint32_t type = e & 1 ? r[3] : OPT_IOC_MAGIC;
        const unsigned long code = static_cast<unsigned long>(r[1]) << 24 |
                                   static_cast<unsigned long>(r[2] & 0x3F) << 16 | type << 8 | r[4];
        auto arg = Buffer(32);
        plat_ioctl(fd, code, e & 2 ? nullptr : arg.get());
        break;
    }
    case 5: { // a seek from any base, to any offset
        const off_t offset = static_cast<int32_t>(static_cast<uint32_t>(ab) << 16 | cd);
        const off_t before = plat_lseek(fd, 0, SEEK_CUR);
        const off_t after = plat_lseek(fd, e & 4 ? offset % (2 * kAreaSize) : offset, e % 4);
        Check(after >= 0 || plat_lseek(fd, 0, SEEK_CUR) == before,
              "a refused seek moved the position");
        break;
    }
    case 6: // a read or write of any count, into a buffer of that size or shorter
    case 7: {
        const bool bWrite = r[0] % 10 == 7;
        const off_t position = plat_lseek(fd, 0, SEEK_CUR);
        const size_t left = position < kAreaSize ? static_cast<size_t>(kAreaSize - position) : 0;
        // A written page costs the bus far more than a read one.
        const size_t most = bWrite ? 300 : 1200;
        size_t count = ab % (most + 1);
        size_t room = count;
        if (e & 8 && left <= most) {
            // A count far past the area (up to every bit set), cut at its end.
            count = SIZE_MAX >> (cd % 34);
            room = left;
        }
        const size_t short_by = e & 2 ? cd % 16 : 0;
        const size_t bytes = room > short_by ? room - short_by : 0;
        auto buffer = Buffer(bytes);
        for (size_t i = 0; i < bytes; i++)
            buffer[i] = static_cast<uint8_t>(i * 7 + cd);
        if (bWrite)
            g_Dirty = true;
        const ssize_t done =
            bWrite ? plat_write(fd, buffer.get(), count) : plat_read(fd, buffer.get(), count);
        Check(done <= static_cast<ssize_t>(room), "transferred past the count or the area");
        break;
    }
    case 8: // the next allocation or user copy of the kernel fails
        if (e & 1)
            simkernel::fail_kmalloc(1 + r[1] % 8);
        else
            simkernel::fail_user_copy(1 + r[1] % 8);
        break;
    default: // a second open of the device, closed again
        plat_close(plat_open("/dev/optic0", O_RDWR));
        break;
    }
}

// The module loaded from a blank EEPROM with a record stored through it.
void Prepare(FuzzModule &bench)
{
    memset(bench.eeprom(), 0xFF, AT24C512_SIZE);
    bus_lines_power_on(bench.lines());
    if (bench.module().load() != 0) {
        fprintf(stderr, "driver_requests_fuzzer: the module does not load\n");
        abort();
    }
    const int fd = plat_open("/dev/optic0", O_RDWR);
    uint8_t record[96];
    for (int i = 0; i < 96; i++)
        record[i] = static_cast<uint8_t>(i * 13);
    if (fd < 0 || plat_write(fd, record, sizeof(record)) != sizeof(record)) {
        fprintf(stderr, "driver_requests_fuzzer: the record cannot be stored\n");
        abort();
    }
    plat_close(fd);
    StartingImage().assign(bench.eeprom(), bench.eeprom() + AT24C512_SIZE);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Prepare(TheFuzzModule());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzModule &bench = TheFuzzModule();
    if (g_Dirty) {
        bench.module().unload();
        memcpy(bench.eeprom(), StartingImage().data(), AT24C512_SIZE);
        bus_lines_power_on(bench.lines());
        if (bench.module().load() != 0) {
            fprintf(stderr, "driver_requests_fuzzer: the module does not load again\n");
            abort();
        }
        bench.forget_resource_calls();
        g_Dirty = false;
    }
    const int fd = plat_open("/dev/optic0", O_RDWR);
    if (fd < 0)
        abort();
    for (size_t i = 0; i + 6 <= size; i += 6)
        Request(fd, data + i);
    simkernel::clear_faults();
    plat_close(fd);
    return 0;
}
