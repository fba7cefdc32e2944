/*
 * Runs the background thread that turns barcode scans into units and does the records' periodic
 * work. Serve loops around plat_select: it looks for the scanner while it has none, calls
 * RecordHousekeeping when that is due, and passes readable events to the decoder, whose finished
 * texts go to RecordUnitScanned. Serve shares only the stop flag with the thread that starts and
 * stops it; the descriptor and the decoder live inside the loop.
 */
#include "app/records/records_service.h"

#include "app/records/scanner.h"
#include "app/records/station_settings.h"
#include "app/records/unit_records.h"
#include "platform/platform.h"

#include <linux/input.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{

constexpr uint64_t kHousekeepingUs = 2000000;
constexpr uint64_t kLookForScannerUs = 5000000;
// The longest sleep in plat_select, so an idle loop sees the stop flag within about 0.2 s.
constexpr long kWaitUs = 200000;

std::atomic<bool> g_Stop{false};
std::thread g_Thread;

void Scanned(const std::string &text)
{
    if (RecordUnitScanned(text))
        fprintf(stderr, "records: unit %s\n", text.c_str());
    else
        fprintf(stderr, "records: \"%s\" is not a serial (1 to 32 of A-Z a-z 0-9 . _ -)\n",
                text.c_str());
}

// Reads what the scanner has; false when it is gone.
bool ReadScanner(int fd, ScannerDecoder &decoder)
{
    input_event events[16];
    const ssize_t got = plat_read(fd, events, sizeof events);
    // The descriptor is non-blocking, so an empty queue or a signal does not mean that the scanner
    // is gone.
    if (got < 0)
        return errno == EAGAIN || errno == EINTR;
    if (got == 0)
        return false;
    for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(input_event); i++)
        if (std::optional<std::string> text =
                decoder.Feed(events[i].type, events[i].code, events[i].value))
            Scanned(*text);
    return true;
}

void Serve()
{
    int fd = -1;
    ScannerDecoder decoder;
    uint64_t next_housekeeping = 0;
    uint64_t next_look = 0;
    while (!g_Stop.load()) {
        const uint64_t now = plat_monotonic_us();
        if (fd < 0 && now >= next_look) {
            // Set before the look, so that a failed look or open is also followed by a 5 s pause.
            next_look = now + kLookForScannerUs;
            const std::string device = FindScannerDevice(CurrentStationSettings().scanner);
            if (!device.empty()) {
                fd = plat_open(device.c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0)
                    fprintf(stderr, "records: scanner on %s\n", device.c_str());
            }
        }
        if (now >= next_housekeeping) {
            next_housekeeping = now + kHousekeepingUs;
            RecordHousekeeping();
        }
        fd_set readable;
        FD_ZERO(&readable);
        if (fd >= 0)
            FD_SET(fd, &readable);
        // Built anew for each call, as select on Linux changes the timeout it is given.
        struct timeval wait = {0, kWaitUs};
        // Without a scanner this watches no descriptor and only sleeps.
        const int ready =
            plat_select(fd + 1, fd >= 0 ? &readable : nullptr, nullptr, nullptr, &wait);
        if (ready > 0 && fd >= 0 && FD_ISSET(fd, &readable) && !ReadScanner(fd, decoder)) {
            plat_close(fd);
            fd = -1;
        }
    }
    if (fd >= 0)
        plat_close(fd);
}

} // namespace

void StartUnitRecords()
{
    g_Stop = false;
    g_Thread = std::thread(Serve);
}

void StopUnitRecords()
{
    g_Stop = true;
    // Joined before the runs are ended: a scan or housekeeping still going on in the thread
    // finishes first.
    if (g_Thread.joinable())
        g_Thread.join();
    RecordProgramEnd();
}
