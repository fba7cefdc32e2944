// The character device: seeking, the requests and their codes for bad
// input, loading and unloading, the simulator's insmod, and concurrent users.
#include "tests/driver/driver_rig.h"

#include "include/optic_ioctl.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/mman.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace drvtest;

namespace
{

// Each test gets its own rig. TearDown closes the file before the rig is destroyed, and the rig's
// destructor is what unloads the module, so no test here unloads with this file still open.
class Device : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The EEPROM contents must be set before the load, because the load reads the store from
        // them.
        rig.fill(0);
        ASSERT_EQ(rig.load(), 0);
        fd = rig.open();
        ASSERT_GE(fd, 0);
        // The load prints lines of its own; dropping them leaves the log to what the test causes.
        simkernel::log_clear();
    }
    void TearDown() override { plat_close(fd); }
    Rig rig;
    int fd = -1;
};

TEST_F(Device, SeekTable)
{
    // An absolute seek is clamped at both ends instead of failing: 40000 becomes 27648 and -5
    // becomes 0. A relative seek that would end below zero is refused with EINVAL.
    EXPECT_EQ(plat_lseek(fd, 40000, SEEK_SET), 27648);
    EXPECT_EQ(plat_lseek(fd, -5, SEEK_SET), 0);
    EXPECT_EQ(plat_lseek(fd, -5, SEEK_CUR), -1);
    EXPECT_EQ(errno, EINVAL);
    // The refused seek left the position where the clamp had put it, at 0.
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 0);
    EXPECT_EQ(plat_lseek(fd, 100, SEEK_CUR), 100);
    EXPECT_EQ(plat_lseek(fd, 50000, SEEK_CUR), 50100); // no upper limit
    EXPECT_EQ(plat_lseek(fd, -10, SEEK_END), 27638);
    EXPECT_EQ(plat_lseek(fd, 10, SEEK_END), 27658);
    // 27648 - 27649 is -1, the first result below the start.
    EXPECT_EQ(plat_lseek(fd, -27649, SEEK_END), -1);
    EXPECT_EQ(errno, EINVAL);
    // 3 is none of SEEK_SET, SEEK_CUR and SEEK_END.
    EXPECT_EQ(plat_lseek(fd, 0, 3), -1);
    EXPECT_EQ(errno, EINVAL);
    // Adding 27648 to the largest off_t would overflow, so the seek has to fail rather than wrap
    // to some other position.
    EXPECT_EQ(plat_lseek(fd, 0x7FFFFFFFFFFFFFFF, SEEK_END), -1);
    // A position above zero is needed here, since the largest offset added to 0 would still fit.
    // The last check shows that the failed seek did not move the position from 100.
    ASSERT_EQ(plat_lseek(fd, 100, SEEK_SET), 100);
    EXPECT_EQ(plat_lseek(fd, 0x7FFFFFFFFFFFFFFF, SEEK_CUR), -1);
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 100);
}

TEST_F(Device, EveryPositionAndCountAroundTheEdges)
{
    // Larger than the largest count below, so a full transfer stays inside the buffer.
    std::vector<uint8_t> buf(300, 1);
    // The values sit on and beside the start, the first 128 bytes, the last 128 bytes (27648 - 128
    // = 27520) and the end.
    const off_t positions[] = {0, 1, 127, 128, 27519, 27520, 27647, 27648, 27649, 50000};
    const size_t counts[] = {0, 1, 2, 127, 128, 129, 256};
    for (off_t pos : positions) {
        for (size_t count : counts) {
            const off_t at = std::min<off_t>(pos, 27648); // seeking from the start clamps
            // A transfer is cut at the end and is not an error: 256 bytes at 27520 give 128, 129
            // bytes at 27519 fit exactly, and from 27648 on the result is 0.
            const ssize_t expected =
                at >= 27648 ? 0 : static_cast<ssize_t>(std::min<off_t>(count, 27648 - at));
            ASSERT_EQ(plat_lseek(fd, pos, SEEK_SET), at);
            EXPECT_EQ(plat_read(fd, buf.data(), count), expected) << pos << " " << count;
            // The position moves by the bytes transferred, not by the bytes asked for.
            EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), at + expected);
            // The read moved the position, so it is set back for the write to start from the same
            // place.
            ASSERT_EQ(plat_lseek(fd, at, SEEK_SET), at);
            EXPECT_EQ(plat_write(fd, buf.data(), count), expected) << pos << " " << count;
            EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), at + expected);
        }
    }
    // a position past the end reached by a relative seek
    ASSERT_EQ(plat_lseek(fd, 30000, SEEK_END), 57648);
    // The distance to the end is negative here (27648 - 57648 = -30000); both calls must report 0
    // bytes, not an error or a huge count.
    EXPECT_EQ(plat_read(fd, buf.data(), 10), 0);
    EXPECT_EQ(plat_write(fd, buf.data(), 10), 0);
}

// A count far beyond the area (its top bit set, so negative as a position)
// is cut at the end of the area like any other.
TEST_F(Device, CountsAsLargeAsASizeCanBeAreCutAtTheEnd)
{
    // Exactly the 48 bytes left from 27600 to 27648. A count that was not cut would run past this
    // buffer.
    std::vector<uint8_t> buf(48, 0x5A);
    // Read as signed 64-bit values the first two are -1 and -128; the third is the most negative
    // value there is, and the fourth lies 96 above it. A signed comparison with the space left
    // would take them for small counts.
    const size_t huge[] = {SIZE_MAX, SIZE_MAX - 127, (SIZE_MAX >> 1) + 1, (SIZE_MAX >> 1) + 97};
    for (size_t count : huge) {
        ASSERT_EQ(plat_lseek(fd, 27600, SEEK_SET), 27600);
        EXPECT_EQ(plat_write(fd, buf.data(), count), 48) << std::hex << count;
        EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 27648);
        ASSERT_EQ(plat_lseek(fd, 27600, SEEK_SET), 27600);
        EXPECT_EQ(plat_read(fd, buf.data(), count), 48) << std::hex << count;
        EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 27648);
    }
    // The huge counts must not leave any kernel allocation behind.
    EXPECT_EQ(simkernel::live_allocations(), 0);
}

TEST_F(Device, RegisterRequests)
{
    OPTARGUMENT a = {0x20, 0x1234};
    ASSERT_EQ(plat_ioctl(fd, OPT_IOC_WRITE_REG, &a), 0);
    EXPECT_EQ(a.usRegValue, 0x1234);
    EXPECT_EQ(rig.module().window()->regs[0x20], 0x1234);
    // the written value comes back, not a value read back from the register
    a = {0x13, 0x7777}; // the data port reads differently
    ASSERT_EQ(plat_ioctl(fd, OPT_IOC_WRITE_REG, &a), 0);
    EXPECT_EQ(a.usRegValue, 0x7777);
    // The value is zeroed first, so that 0x1234 can only have come from the register and not from
    // the earlier request.
    a = {0x20, 0};
    ASSERT_EQ(plat_ioctl(fd, OPT_IOC_READ_REG, &a), 0);
    EXPECT_EQ(a.usRegValue, 0x1234);
    // 0x42 is the last register number accepted and 0x43 the first one refused.
    a = {0x42, 0x0042};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_WRITE_REG, &a), 0);
    a = {0x43, 1}; // beyond the mapping
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_READ_REG, &a), -1);
    EXPECT_EQ(errno, EINVAL);
    a = {0xFFFF, 1};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_WRITE_REG, &a), -1);
    EXPECT_EQ(errno, EINVAL);
    // The refused numbers must be stopped before the access, not merely reported after it.
    EXPECT_EQ(rig.module().window()->outside, 0);
}

TEST_F(Device, DataRequest)
{
    // The window hands out consecutive samples from here on, so 200 of them read 500 to 699 and a
    // lost, repeated or reordered one shows up at once.
    rig.module().window()->next_sample = 500;
    std::vector<uint16_t> samples(200, 0);
    OPTARG_DAT d = {200, samples.data()};
    ASSERT_EQ(plat_ioctl(fd, OPT_IOC_READ_DATA, &d), 0);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(samples[i], 500 + i);
    // With nothing to copy the pointer is not looked at, so null is accepted.
    d = {0, nullptr};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_READ_DATA, &d), 0);
    d = {-1, samples.data()};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_READ_DATA, &d), -1);
    EXPECT_EQ(errno, EINVAL);
    // Counts from 0 to 65536 are valid; this is the first one above the range.
    d = {65537, samples.data()};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_READ_DATA, &d), -1);
    EXPECT_EQ(errno, EINVAL);
    // The most negative count has no positive counterpart, so a check that negates it would not
    // catch it.
    d = {INT32_MIN, samples.data()};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_READ_DATA, &d), -1);
    EXPECT_EQ(errno, EINVAL);
    // The count is valid this time, so the pointer is what fails, and the code is EFAULT instead
    // of EINVAL.
    d = {10, nullptr};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_READ_DATA, &d), -1);
    EXPECT_EQ(errno, EFAULT);
    std::vector<uint16_t> all(65536);
    d = {65536, all.data()};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_READ_DATA, &d), 0);
    EXPECT_EQ(simkernel::live_allocations(), 0); // nothing sized by the caller
}

TEST_F(Device, DataRequestIntoAnUnmappedPageFaults)
{
    // two pages, the second unmapped: the copy stops at the boundary
    const long pagesize = sysconf(_SC_PAGESIZE);
    void *map =
        mmap(nullptr, 2 * pagesize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    // Unmapping the second half of one mapping ensures that the address right after the first page
    // is a hole and not some neighbouring mapping.
    munmap(static_cast<char *>(map) + pagesize, pagesize);
    // page-aligned, so the samples' pointer is aligned too
    OPTARG_DAT d = {1000, static_cast<uint16_t *>(map) + (pagesize - 64) / 2};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_READ_DATA, &d), -1);
    EXPECT_EQ(errno, EFAULT);
    munmap(map, pagesize);
}

TEST_F(Device, BadRequestsAndPointers)
{
    OPTARGUMENT a = {1, 0};
    // An unknown number under the driver's type comes first, then a known number under another
    // type. Both give ENOTTY although the pointer is good.
    EXPECT_EQ(plat_ioctl(fd, _IOWR(0xF0, 5, int), &a), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(plat_ioctl(fd, _IOWR(0xF1, 0, int), &a), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(plat_ioctl(fd, 0, nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(plat_ioctl(fd, _IO(0xF0, 0), &a), -1); // number 0 without its direction
    EXPECT_EQ(errno, ENOTTY);
    // This request ignores its argument, so even a pointer that can't be read succeeds.
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_NOP, nullptr), 0);
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_NOP, reinterpret_cast<void *>(0x10)), 0);
    const unsigned long requests[] = {OPT_IOC_READ_REG, OPT_IOC_WRITE_REG, OPT_IOC_READ_DATA,
                                      OPT_IOC_GET_TEMP};
    // Null, an address in the lowest page, one in the upper half of the address space, and one so
    // near the top that an object of more than two bytes wraps round to zero.
    void *const bad[] = {nullptr, reinterpret_cast<void *>(0x10),
                         reinterpret_cast<void *>(0xFFFF800000000000UL),
                         reinterpret_cast<void *>(~0UL - 1)};
    for (unsigned long r : requests) {
        for (void *p : bad) {
            EXPECT_EQ(plat_ioctl(fd, r, p), -1) << std::hex << r << " " << p;
            EXPECT_EQ(errno, EFAULT);
        }
    }
}

TEST(DeviceLoad, WithoutEepromTheDeviceStillLoadsWithAnEmptyArea)
{
    Rig rig;
    // The EEPROM has to be absent before the load, which decides then how large the area is.
    bus_lines_set_present(rig.lines(), BUS_DEVICE_EEPROM, 0);
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains("optic_init: get valid module info failed with err -998."));
    EXPECT_TRUE(simkernel::log_contains("optic_init: optic eeprom maybe not found!"));
    EXPECT_EQ(simkernel::log_grep("<6>optic_init used ").size(), 1u);
    // The load succeeds, but the usual success line is not printed.
    EXPECT_FALSE(simkernel::log_contains("optic device installed"));
    const int fd = rig.open();
    ASSERT_GE(fd, 0);
    uint8_t b[96];
    // An area of size zero acts like a position at the end: reads and writes return 0 without an
    // error.
    EXPECT_EQ(plat_read(fd, b, sizeof(b)), 0);
    EXPECT_EQ(plat_write(fd, b, sizeof(b)), 0);
    OPTARGUMENT a = {2, 0x55};
    EXPECT_EQ(plat_ioctl(fd, OPT_IOC_WRITE_REG, &a), 0); // registers still work
    plat_close(fd);
}

// What the load acquires, in its order, and what gives each back.
struct Acquisition {
    simkernel::Step step;
    const char *call;
    const char *release;
    int code;            // the load's result when this step fails
    const char *message; // the line it prints then
};

// The order of the rows matters: kStoreAfter and taken_and_given_back count positions in this
// table, so a step added to the load must be put in its place here and may shift kStoreAfter.
const std::vector<Acquisition> &acquisitions()
{
    using simkernel::Step;
    // The codes differ from step to step: a failed class_create gives a plain -1, the others an
    // errno value. The -16 in the cdev_add message is -EBUSY printed as a number.
    static const std::vector<Acquisition> all = {
        {Step::ChrdevRegion, "alloc_chrdev_region", "unregister_chrdev_region", -EBUSY,
         "<4>optic: unable to get major"},
        {Step::ClassCreate, "class_create", "class_destroy", -1, "Err: failed to create class."},
        {Step::MemRegion, "request_mem_region", "release_mem_region", -EBUSY,
         "<4>optic: unable to request io memory"},
        {Step::Ioremap, "ioremap", "iounmap", -ENOMEM,
         "<3>optic: no register window, module not loaded"},
        {Step::CdevAdd, "cdev_add", "cdev_del", -EBUSY, "<5>Error -16 adding optic0"},
        {Step::DeviceCreate, "device_create", "device_destroy", -ENOMEM,
         "<4>optic: unable to create the device node"},
    };
    return all;
}

// The store is put in use (optic_start) once the window is mapped, before
// the cdev, and given up (optic_stop) before the window is unmapped.
constexpr size_t kStoreAfter = 4; // acquisitions before optic_start

// Notes "optic_start" and "optic_stop" in the record of calls where the
// module starts or stops using its register window, between two calls.
class StoreInUse
{
  public:
    StoreInUse()
    {
        simkernel::set_resource_observer([this](const std::string &) {
            // The register window's base pointer is non-null exactly while the store counts as in
            // use here.
            const bool now = fpga_reg_base != nullptr;
            if (now == in_use_)
                return std::string();
            in_use_ = now;
            return std::string(now ? "optic_start" : "optic_stop");
        });
    }
    // The observer holds a pointer to this object, so it must be removed before the object goes;
    // for the same reason the object can't be copied.
    ~StoreInUse() { simkernel::set_resource_observer(nullptr); }
    StoreInUse(const StoreInUse &) = delete;
    StoreInUse &operator=(const StoreInUse &) = delete;

  private:
    bool in_use_ = false;
};

// The first n acquisitions, then (with `failed`) the next one failing, then
// the first n given back in reverse order; the store started and stopped in
// its place once the window was mapped (a store that fails to load stops
// itself and is not seen).
std::vector<std::string> taken_and_given_back(size_t n, bool failed)
{
    // With n = 4 the flag decides. If cdev_add fails, the store had already started and must be
    // stopped: ioremap, optic_start, "cdev_add failed", optic_stop, iounmap and so on. Without a
    // failed step, n = 4 describes a store that did not load, and neither mark appears.
    const bool store = n > kStoreAfter || (n == kStoreAfter && failed);
    std::vector<std::string> calls;
    for (size_t i = 0; i < n; i++) {
        calls.push_back(acquisitions()[i].call);
        if (store && i + 1 == kStoreAfter)
            calls.push_back("optic_start");
    }
    if (failed)
        calls.push_back(std::string(acquisitions()[n].call) + " failed");
    // The index is unsigned, so it counts from n down to 1 and uses i - 1; a test for i >= 0 would
    // never end the loop.
    for (size_t i = n; i > 0; i--) {
        if (store && i == kStoreAfter)
            calls.push_back("optic_stop");
        calls.push_back(acquisitions()[i - 1].release);
    }
    return calls;
}

TEST(DeviceLoad, TheDeviceComesLastAndGoesFirst)
{
    Rig rig;
    const StoreInUse store;
    rig.fill(0);
    simkernel::clear_resource_calls();
    ASSERT_EQ(rig.load(), 0);
    // Six acquisitions and the start, then the stop and six releases: 14 entries, of which the
    // first 7 belong to the load.
    std::vector<std::string> all = taken_and_given_back(acquisitions().size(), false);
    // every acquisition and the store's start
    const std::vector<std::string> taken(all.begin(), all.begin() + acquisitions().size() + 1);
    EXPECT_EQ(simkernel::resource_calls(), taken);
    ASSERT_EQ(rig.unload(), 0);
    // The record was not cleared after the load, so this compares the whole life of the module,
    // not just the unload.
    EXPECT_EQ(simkernel::resource_calls(), all);
}

TEST(DeviceLoad, EveryFailedStepGivesBackWhatTheStepsBeforeItTook)
{
    Rig rig;
    const StoreInUse store;
    rig.fill(0);
    for (size_t i = 0; i < acquisitions().size(); i++) {
        const Acquisition &a = acquisitions()[i];
        SCOPED_TRACE(a.call);
        // Drops the fault of the previous round, so that only this round's step fails.
        simkernel::clear_faults();
        simkernel::fail_step(a.step, true);
        simkernel::clear_resource_calls();
        simkernel::log_clear();
        EXPECT_EQ(rig.load(), a.code);
        EXPECT_TRUE(simkernel::log_contains(a.message));
        // For i = 2 this expects alloc_chrdev_region, class_create, "request_mem_region failed",
        // class_destroy and unregister_chrdev_region.
        EXPECT_EQ(simkernel::resource_calls(), taken_and_given_back(i, true));
        EXPECT_LT(rig.open(), 0);
        EXPECT_FALSE(simkernel::window_mapped());
    }
    // nothing was left behind: the next load gets everything again
    simkernel::clear_faults();
    ASSERT_EQ(rig.load(), 0);
    const int fd = rig.open();
    EXPECT_GE(fd, 0);
    plat_close(fd);
}

TEST(DeviceLoad, StorageFailureUndoesTheRegistration)
{
    Rig rig;
    const StoreInUse store;
    rig.fill(0);
    // The first load on a zeroed EEPROM also writes the default layout. Doing it beforehand makes
    // the measured load and the failing one start from the same contents and take the same bus
    // operations.
    ASSERT_EQ(rig.load(), 0);
    rig.unload();
    // the bus operations of a load, the last ones reading the slots' states
    bus_lines_reset_counts(rig.lines());
    ASSERT_EQ(rig.load(), 0);
    const uint64_t load_ops = bus_lines_operations(rig.lines());
    rig.unload();
    // the EEPROM stops answering while the last slot's state is read
    simkernel::log_clear();
    simkernel::clear_resource_calls();
    bus_lines_reset_counts(rig.lines());
    // The cut is placed by counting back from the end of the measured load, so it depends on the
    // load ending with the slots' states.
    bus_lines_arm_power_cut(rig.lines(), load_ops - 3, 1);
    // Unlike a missing EEPROM, which still gives a device with an empty area, a failure at this
    // point makes the whole load fail.
    EXPECT_EQ(rig.load(), -EIO);
    EXPECT_TRUE(simkernel::log_contains("optic_init: get valid buffer info failed with err 1."));
    EXPECT_EQ(simkernel::resource_calls(), taken_and_given_back(4, false)); // up to the mapping
    EXPECT_LT(rig.open(), 0);
    EXPECT_FALSE(simkernel::window_mapped());
    bus_lines_power_on(rig.lines());
    EXPECT_EQ(rig.load(), 0);
}

// Tries to open the device at the first bus operation of the load.
struct OpenDuringLoad {
    int tries = 0;
    int opened = 0;
    static void trace(void *ctx, uint64_t, enum bus_operation)
    {
        auto *self = static_cast<OpenDuringLoad *>(ctx);
        // Every bus operation is counted but only the first one tries to open. The count is raised
        // before the open, so operations caused by the open itself could not start another try.
        if (self->tries++ > 0)
            return;
        const int fd = plat_open("/dev/optic0", O_RDWR);
        if (fd >= 0) {
            self->opened++;
            plat_close(fd);
        }
    }
};

TEST(DeviceLoad, NoFileCanBeOpenedWhileTheStoreLoads)
{
    Rig rig;
    rig.fill(0);
    OpenDuringLoad probe;
    bus_lines_trace(rig.lines(), OpenDuringLoad::trace, &probe);
    ASSERT_EQ(rig.load(), 0);
    // The probe is destroyed before the rig, whose destructor unloads the module, so the trace
    // must not keep pointing at it.
    bus_lines_trace(rig.lines(), nullptr, nullptr);
    // Without this check the test would also pass if the trace had never been called.
    EXPECT_GT(probe.tries, 0);
    EXPECT_EQ(probe.opened, 0);
    const int fd = rig.open();
    EXPECT_GE(fd, 0);
    plat_close(fd);
}

TEST(DeviceLoad, UnloadPrintsAndRemovesTheNode)
{
    Rig rig;
    rig.fill(0);
    ASSERT_EQ(rig.load(), 0);
    const int fd = rig.open();
    ASSERT_GE(fd, 0);
    // An open file does not hold up the unload.
    ASSERT_EQ(rig.unload(), 0);
    EXPECT_TRUE(simkernel::log_contains("optic device uninstalled"));
    EXPECT_LT(rig.open(), 0);
    uint8_t b[4];
    EXPECT_EQ(plat_read(fd, b, 4), -1); // a file left open finds the device gone
    EXPECT_EQ(errno, ENODEV);
    plat_close(fd);
    EXPECT_FALSE(simkernel::window_mapped());
}

TEST(DeviceSim, InsmodThroughTheSeamKeepsTheEepromAndTheLog)
{
    // mkdtemp writes the chosen name into its argument, so it needs a writable array; the string
    // keeps a copy after the array is gone.
    const std::string root = [] {
        char name[] = "/tmp/fctbench-optic-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    auto rec = pattern(96, 42);
    {
        simplat::setup(root, kFastClock);
        simkernel::install();
        EXPECT_EQ(plat_system(simkernel::kInsmodCommand), 0);
        EXPECT_NE(plat_system(simkernel::kInsmodCommand), 0); // already loaded
        const int fd = plat_open("/dev/optic0", O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(plat_write(fd, rec.data(), rec.size()), 96);
        plat_close(fd);
        // Ends the first simulated session. The second one uses the same root directory, so the
        // record can only reach it through the files kept there.
        simplat::teardown();
    }
    {
        simplat::setup(root, kFastClock);
        simkernel::install();
        // Installing the simulated kernel does not load the module; that takes the insmod command.
        EXPECT_LT(plat_open("/dev/optic0", O_RDWR), 0); // not loaded yet
        EXPECT_EQ(plat_system(simkernel::kInsmodCommand), 0);
        const int fd = plat_open("/dev/optic0", O_RDWR);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> back(96);
        ASSERT_EQ(plat_read(fd, back.data(), back.size()), 96);
        EXPECT_EQ(back, rec);
        plat_close(fd);
        simplat::teardown();
    }
    std::ifstream log(root + "/sim/kernel.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("optic device installed, with major"), std::string::npos);
    // The test never unloads the module itself, so this line comes from the teardown.
    EXPECT_NE(text.find("optic device uninstalled"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat((root + "/sim/opm_eeprom.bin").c_str(), &st), 0);
    // The file holds the whole EEPROM, 65536 bytes, not just the area the device offers.
    EXPECT_EQ(st.st_size, 65536);
    std::filesystem::remove_all(root);
}

TEST(DeviceConcurrency, RequestsReadsAndWritesFromManyThreads)
{
    Rig rig;
    rig.fill(0);
    ASSERT_EQ(rig.load(), 0);
    std::atomic<int> failures{0};
    // The seeds differ by one, so the two records differ in every byte and a mix of them equals
    // neither.
    auto rec_a = pattern(96, 1), rec_b = pattern(96, 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; t++) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. Each thread opens its own file, since pwrite_at seeks and then writes, and a shared
        // position could be moved in between.
        threads.emplace_back([&, t] {
            const int fd = rig.open();
            const auto &rec = t ? rec_b : rec_a;
            for (int i = 0; i < 4; i++) {
                if (pwrite_at(fd, 0, rec.data(), rec.size()) != 96)
                    failures++;
            }
            plat_close(fd);
        });
    }
    threads.emplace_back([&] {
        const int fd = rig.open();
        for (int i = 0; i < 20; i++) {
            std::vector<uint8_t> back(96);
            // A read must see one whole record: either writer's, or the zeros from before the
            // first write. A mixture counts as a failure, so 96-byte writes must look undivided to
            // readers.
            if (pread_at(fd, 0, back.data(), back.size()) != 96)
                failures++;
            else if (back != rec_a && back != rec_b && back != std::vector<uint8_t>(96, 0))
                failures++;
        }
        plat_close(fd);
    });
    threads.emplace_back([&] {
        const int fd = rig.open();
        for (int i = 0; i < 200; i++) {
            // Goes round registers 0x20 to 0x27. Only the results of the requests and the
            // temperature are checked, not the value read back.
            OPTARGUMENT a = {static_cast<uint16_t>(0x20 + i % 8), static_cast<uint16_t>(i)};
            int temp = 0;
            if (plat_ioctl(fd, OPT_IOC_WRITE_REG, &a) != 0 ||
                plat_ioctl(fd, OPT_IOC_READ_REG, &a) != 0 ||
                plat_ioctl(fd, OPT_IOC_GET_TEMP, &temp) != 0 || temp != 25000)
                failures++;
        }
        plat_close(fd);
    });
    // The threads use the records and the counter by reference, so they must have finished before
    // the check and before these go out of scope.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // All files are closed by now; the driver must still unload and load normally after the mixed
    // use.
    EXPECT_EQ(rig.reload(), 0);
}

} // namespace
