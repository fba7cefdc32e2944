// What the instrument's clock shares with whoever stands outside the
// instrument: the front panel that writes its touch and keypad records and
// the scripts and tests that watch its screen. In fctbench-sim the panel
// and the instrument are two processes, so this page lives in shared
// memory and holds only lock-free atomics; inside one process (the tests)
// it is plain memory. Both sides use the same rules:
//
// - The instrument's clock does not pass the instrument time at which a
//   piece of work fell due while that work is owed and somebody waits for
//   it: records written while the instrument's reader sits in select on
//   them, a screen drawn while a watcher looks for something on it.
// - The instrument publishes its time, so the panel can wait in instrument
//   time and stamp what it writes.
#pragma once

#include <atomic>
#include <cstdint>

namespace simplat
{

// Input one side writes and the other takes: `owed` grows as the panel
// writes bytes, `paid` as the instrument reads them. While `waiting` (the
// instrument's selects on the device) is non-zero and anything is owed,
// the clock stays at `since_us`, the instrument time at which the oldest
// unread bytes were written.
struct OwedWork {
    std::atomic<uint64_t> owed{0};
    std::atomic<uint64_t> paid{0};
    std::atomic<uint64_t> since_us{0};
    // Real monotonic time of the last payment: a hold that ends in another
    // process ends then, not when the clock next looks.
    std::atomic<uint64_t> paid_real_us{0};
    std::atomic<uint32_t> waiting{0};

    // The writer: `amount` more falls due at instrument time `now_us`.
    void Owe(uint64_t amount, uint64_t now_us);
    // The reader: `amount` taken.
    void Pay(uint64_t amount);
    // The instrument time the clock must not pass, or UINT64_MAX.
    uint64_t HoldsAt() const;
};

// The screens the instrument draws and those who watch them. Each watcher
// has a slot with the count of screens it has looked at; while any
// watcher has not seen the latest screen, the clock stays at `since_us`,
// the instrument time of the oldest screen some watcher has not seen.
struct ScreenWatchers {
    static constexpr unsigned kSlots = 16;
    std::atomic<uint64_t> drawn{0};
    // Drawing sequences under way (a window's paint up to the moment it
    // takes touches counts as one): while any is, the memory holds no
    // finished picture.
    std::atomic<uint32_t> drawing{0};
    // Watchers looking at a finished picture: meanwhile no drawing sequence
    // starts from one, so a screen redrawn all the time can still be seen.
    std::atomic<uint32_t> looking{0};
    std::atomic<uint64_t> since_us{0};
    std::atomic<uint64_t> looked_real_us{0}; // real time of the last look
    // A futex word bumped with every screen, so a watcher can sleep until
    // the next one.
    std::atomic<uint32_t> news{0};
    std::atomic<uint32_t> in_use[kSlots] = {};
    std::atomic<uint64_t> seen[kSlots] = {};

    // The instrument: a screen is finished at instrument time `now_us`.
    void Drawn(uint64_t now_us);
    // The fewest screens any watcher has seen; UINT64_MAX without one.
    uint64_t LeastSeen() const;
    uint64_t HoldsAt() const;
};

struct ClockPage {
    // The instrument's clock as it last handed out a time: `visible_us`
    // at real monotonic time `real_us`, running on at `speed` unless
    // `stopped` (held by a model). Written by the instrument only, under
    // the sequence number (odd while being written).
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint64_t> visible_us{0};
    std::atomic<uint64_t> real_us{0};
    std::atomic<double> speed{1.0};
    std::atomic<uint32_t> stopped{0};

    OwedWork touch;   // the touch panel's records
    OwedWork keypad;  // the keypad's words
    OwedWork scanner; // the barcode scanner's key records
    ScreenWatchers screen;

    // Forgets everything: a fresh instrument's page.
    void Reset();
    // Forgets what an instrument that lost its power was waiting for; the
    // counts go on, so a watcher keeps its place.
    void ForgetInstrument();
    // The instrument's time as seen from outside the instrument: never
    // ahead of what its clock will hand out.
    uint64_t InstrumentTimeUs() const;
};

// Real monotonic time in microseconds, the same in every process.
uint64_t real_monotonic_us();

// Makes `page` the page the instrument's clock shares (nullptr: its own
// private one again). The page must outlive the instrument.
void attach_clock_page(ClockPage *page);
ClockPage &clock_page();

// Watches the instrument's screen from its own thread: while it lives,
// every screen the instrument draws holds the instrument's clock until
// Looked() says it has been seen, so a watcher sees every state the screen
// goes through however fast the clock runs or however busy the machine
// is.
class ScreenWatch
{
  public:
    explicit ScreenWatch(ClockPage &page);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    uint64_t Drawn() const { return page_.screen.drawn.load(); }
    // Looks at the screen with `on_screen` when it holds a finished
    // picture (no drawing under way during the look, no new screen), and
    // then counts that screen as seen. True when such a look found what
    // `on_screen` looks for; a look at a picture being drawn counts for
    // nothing. A look falls between two drawings; after a few that could
    // not, the next one holds back new drawing until it is over, so a
    // screen a worker redraws all the time is seen too.
    template <typename Look> bool Sees(Look &&on_screen)
    {
        const bool hold = missed_ >= kMissesBeforeHolding;
        if (!BeginLook(hold)) {
            missed_++;
            return false;
        }
        const uint64_t drawn = Drawn();
        const bool shown = on_screen();
        const bool finished = page_.screen.drawing.load() == 0 && Drawn() == drawn;
        EndLook(hold);
        if (!finished) {
            missed_++;
            return false;
        }
        missed_ = 0;
        Looked(drawn);
        return shown;
    }
    // Sleeps until the next screen is drawn or `real_ms` pass.
    void WaitForNextScreen(uint64_t drawn, int real_ms) const;

  private:
    // Holding back drawing costs the instrument the look's time for every
    // drawing sequence, so a look does it only when looks between drawings
    // keep missing.
    static constexpr unsigned kMissesBeforeHolding = 3;

    // False when drawing is under way (held: when it did not end in time);
    // the look must then not be taken.
    bool BeginLook(bool hold);
    void EndLook(bool hold);
    void Looked(uint64_t drawn);

    ClockPage &page_;
    unsigned slot_;
    unsigned missed_ = 0;
};

} // namespace simplat
