// The scaled clock. Simulated time runs `speed` times as fast as real time,
// so every wait of the application and of the driver is `speed` times
// shorter in real time while the code sees the durations it asked for.
//
// It never runs ahead of a model that owes the instrument something: a
// model holds it (ClockHold, or work owed on the clock page) at the time
// by which it would have acted on the bench, and while it is held the
// clock stands there, however long the host takes to schedule the model's
// thread. A busy host therefore slows the instrument down; it never makes
// one of its time-outs expire early. Every wait loops until its simulated
// time has really passed.
//
// Or a clock that only counts: simulated time stands still except for the
// waits asked of it, each of which passes at once.
#include "platform/platform.h"
#include "platform/sim/clock_page.h"
#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <mutex>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr uint64_t kNever = UINT64_MAX;
// While the clock is held a waiter looks again this often, so it notices
// a hold that another process ended.
constexpr uint64_t kHeldSliceUs = 2000;

struct ClockState {
    std::mutex mutex;
    std::condition_variable changed; // a hold ended or the speed changed
    double speed = 1.0;
    uint64_t real_base_us = 0;    // real monotonic time at the last rebase
    uint64_t sim_base_us = 0;     // simulated monotonic time at the last rebase
    uint64_t visible_us = 0;      // the latest simulated time handed out
    uint64_t visible_real_us = 0; // real monotonic time it was handed out at
    uint64_t held_back_us = 0;    // real time the holds have taken out, times the speed
    bool stopped = false;         // at the last reading a hold kept the clock
    int64_t wall_minus_mono_us = 0;
    bool started = false;
    std::vector<const simplat::ClockHold *> holds;
    simplat::ClockPage own_page;
    std::atomic<simplat::ClockPage *> page{&own_page};
    // On the counting clock simulated time is `counted_us`, moved on by the
    // waits; the bus models wait once per line change, so this path takes
    // no lock.
    std::atomic<bool> counting{false};
    std::atomic<uint64_t> counted_us{0};
};

ClockState &state()
{
    static ClockState s;
    return s;
}

uint64_t read_clock_us(clockid_t id)
{
    struct timespec ts;
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void publish_locked(ClockState &s, uint64_t real_us)
{
    simplat::ClockPage &page = *s.page.load();
    page.sequence.fetch_add(1);
    page.visible_us = s.visible_us;
    page.real_us = real_us;
    page.speed = s.speed;
    page.stopped = s.stopped ? 1u : 0u;
    page.sequence.fetch_add(1);
}

// Caller holds the mutex.
void start_locked(ClockState &s, double speed)
{
    s.real_base_us = read_clock_us(CLOCK_MONOTONIC);
    s.sim_base_us = s.real_base_us;
    s.visible_us = s.sim_base_us;
    s.visible_real_us = s.real_base_us;
    s.held_back_us = 0;
    s.stopped = false;
    s.wall_minus_mono_us =
        static_cast<int64_t>(read_clock_us(CLOCK_REALTIME)) - static_cast<int64_t>(s.real_base_us);
    s.speed = speed;
    s.started = true;
    s.counting = false;
    publish_locked(s, s.real_base_us);
}

// The earliest time a model holds the clock at, kNever when none does.
uint64_t hold_locked(const ClockState &s)
{
    uint64_t cap = kNever;
    for (const simplat::ClockHold *hold : s.holds)
        cap = std::min(cap, hold->due_us());
    const simplat::ClockPage &page = *s.page.load();
    return std::min({cap, page.touch.HoldsAt(), page.keypad.HoldsAt(), page.scanner.HoldsAt(),
                     page.screen.HoldsAt()});
}

// The latest payment on the page: a hold the page kept ended then.
uint64_t last_payment_us(const ClockState &s)
{
    const simplat::ClockPage &page = *s.page.load();
    return std::max({page.touch.paid_real_us.load(), page.keypad.paid_real_us.load(),
                     page.scanner.paid_real_us.load(), page.screen.looked_real_us.load()});
}

uint64_t sim_now_locked(ClockState &s)
{
    if (!s.started)
        start_locked(s, 1.0);
    if (s.counting)
        return s.counted_us.load();
    const uint64_t real = read_clock_us(CLOCK_MONOTONIC);
    const uint64_t cap = hold_locked(s);
    if (s.stopped && cap == kNever) {
        // Held at the last reading, free now: the time since ran only from
        // the moment the last payment freed it.
        s.sim_base_us = s.visible_us;
        s.real_base_us = std::clamp(last_payment_us(s), s.visible_real_us, real);
    }
    const uint64_t free_us =
        s.sim_base_us + static_cast<uint64_t>(static_cast<double>(real - s.real_base_us) * s.speed);
    // Any hold counts: one that another thread or process ends before the
    // next reading ends at its payment, not at that reading.
    s.stopped = cap != kNever;
    uint64_t now = free_us;
    if (cap < free_us) {
        now = std::max(cap, s.visible_us);
        s.held_back_us += free_us - now;
        s.sim_base_us = now;
        s.real_base_us = real;
    }
    s.visible_us = std::max(s.visible_us, now);
    s.visible_real_us = real;
    publish_locked(s, real);
    return s.visible_us;
}

void check_speed(double speed)
{
    if (!(speed >= simplat::kMinClockSpeed && speed <= simplat::kMaxClockSpeed))
        throw std::invalid_argument("clock speed out of range");
}

struct timeval to_timeval(uint64_t us)
{
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(us / 1000000u);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000u);
    return tv;
}

uint64_t from_timeval(const struct timeval &tv)
{
    return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
}

// On a counting clock, lets `us` of simulated time pass; false on the
// scaled clock, where the caller waits in real time.
bool count_wait(uint64_t us)
{
    ClockState &s = state();
    if (!s.counting)
        return false;
    s.counted_us += us;
    return true;
}

// How long to wait in real time for `left_us` of simulated time: all of it
// while the clock runs free, a slice while a hold keeps it.
std::chrono::microseconds real_wait(const ClockState &s, uint64_t left_us)
{
    uint64_t real_us = static_cast<uint64_t>(static_cast<double>(left_us) / s.speed) + 1;
    if (s.stopped)
        real_us = std::min(real_us, kHeldSliceUs);
    return std::chrono::microseconds(real_us);
}

// The page's work that a select on `fds` waits for: the input records of
// the devices among them.
std::vector<simplat::OwedWork *> awaited_work(int nfds, const fd_set *fds)
{
    std::vector<simplat::OwedWork *> works;
    if (fds == nullptr)
        return works;
    for (int fd = 0; fd < nfds; fd++)
        if (FD_ISSET(fd, fds))
            if (simplat::OwedWork *work = simplat::detail::owed_input(fd))
                works.push_back(work);
    return works;
}

// Marks the input a select waits for as awaited for its lifetime: records
// that arrive meanwhile hold the clock until the select has seen them.
class AwaitedInput
{
  public:
    AwaitedInput(int nfds, const fd_set *fds) : works_(awaited_work(nfds, fds))
    {
        for (simplat::OwedWork *work : works_)
            work->waiting++;
    }
    // The hold ends now: the time up to here was held.
    ~AwaitedInput()
    {
        if (works_.empty())
            return;
        ClockState &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        sim_now_locked(s);
        for (simplat::OwedWork *work : works_)
            work->waiting--;
    }
    AwaitedInput(const AwaitedInput &) = delete;
    AwaitedInput &operator=(const AwaitedInput &) = delete;

  private:
    std::vector<simplat::OwedWork *> works_;
};

long futex(std::atomic<uint32_t> *word, int op, uint32_t value, const struct timespec *timeout)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), op, value, timeout, nullptr, 0);
}

// Sleeps while `word` holds `value`, for a millisecond at most: a wake-up
// missed between two processes costs no more than that.
void futex_wait_a_while(std::atomic<uint32_t> &word, uint32_t value)
{
    const struct timespec slice = {0, 1000000};
    futex(&word, FUTEX_WAIT, value, &slice);
}

// How long a look waits for the drawing under way to end, and a drawing
// waits for a look: a watcher or an instrument stopped for good (a debugger,
// a power cut) holds the other up no longer.
constexpr uint64_t kLongestLookWaitUs = 1000000;

// A drawing sequence ended; a watcher may be waiting for none to be under way.
void drawing_ended(simplat::ScreenWatchers &screen)
{
    if (--screen.drawing == 0 && screen.looking.load() != 0)
        futex(&screen.drawing, FUTEX_WAKE, INT32_MAX, nullptr);
}

} // namespace

namespace simplat
{

uint64_t real_monotonic_us()
{
    return read_clock_us(CLOCK_MONOTONIC);
}

// ---------------------------------------------------------------- holds

ClockHold::ClockHold()
{
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.holds.push_back(this);
}

ClockHold::~ClockHold()
{
    ClockState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        sim_now_locked(s);
        s.holds.erase(std::remove(s.holds.begin(), s.holds.end(), this), s.holds.end());
    }
    s.changed.notify_all();
}

void ClockHold::Until(uint64_t due_us)
{
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    sim_now_locked(s);
    due_us_ = due_us;
}

void ClockHold::Release()
{
    ClockState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        sim_now_locked(s);
        due_us_ = kNever;
    }
    s.changed.notify_all();
}

uint64_t clock_held_back_us()
{
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.held_back_us;
}

// ---------------------------------------------------------------- page

void OwedWork::Owe(uint64_t amount, uint64_t now_us)
{
    if (owed.load() == paid.load())
        since_us = now_us;
    owed += amount;
}

void OwedWork::Pay(uint64_t amount)
{
    paid_real_us = real_monotonic_us();
    paid += amount;
}

uint64_t OwedWork::HoldsAt() const
{
    if (waiting.load() == 0 || owed.load() <= paid.load())
        return kNever;
    return since_us.load();
}

void ScreenWatchers::Drawn(uint64_t now_us)
{
    if (LeastSeen() >= drawn.load())
        since_us = now_us;
    drawn++;
    news++;
    if (LeastSeen() != kNever)
        futex(&news, FUTEX_WAKE, INT32_MAX, nullptr);
}

uint64_t ScreenWatchers::LeastSeen() const
{
    uint64_t least = kNever;
    for (unsigned i = 0; i < kSlots; i++)
        if (in_use[i].load() != 0)
            least = std::min(least, seen[i].load());
    return least;
}

uint64_t ScreenWatchers::HoldsAt() const
{
    return LeastSeen() < drawn.load() ? since_us.load() : kNever;
}

void ClockPage::Reset()
{
    for (OwedWork *work : {&touch, &keypad, &scanner}) {
        work->owed = 0;
        work->paid = 0;
        work->waiting = 0;
    }
    screen.drawn = 0;
    screen.drawing = 0;
    screen.looking = 0;
    for (unsigned i = 0; i < ScreenWatchers::kSlots; i++)
        screen.in_use[i] = 0;
    stopped = 0;
}

void ClockPage::ForgetInstrument()
{
    touch.waiting = 0;
    keypad.waiting = 0;
    scanner.waiting = 0;
    screen.drawing = 0;
    stopped = 0;
}

uint64_t ClockPage::InstrumentTimeUs() const
{
    uint64_t visible = 0;
    uint64_t real = 0;
    double pace = 1.0;
    bool held = false;
    // An instrument that lost its power while writing leaves the sequence
    // odd for good: its last values are as good as any then.
    for (int tries = 0; tries < 1000; tries++) {
        const uint32_t before = sequence.load();
        visible = visible_us;
        real = real_us;
        pace = speed;
        held = stopped != 0;
        if ((before & 1u) == 0 && sequence.load() == before)
            break;
    }
    uint64_t now = visible;
    const uint64_t real_now = real_monotonic_us();
    if (!held && real_now > real)
        now += static_cast<uint64_t>(static_cast<double>(real_now - real) * pace);
    const uint64_t cap =
        std::min({touch.HoldsAt(), keypad.HoldsAt(), scanner.HoldsAt(), screen.HoldsAt()});
    return std::max(visible, std::min(now, cap));
}

void attach_clock_page(ClockPage *page)
{
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.page = page != nullptr ? page : &s.own_page;
    publish_locked(s, read_clock_us(CLOCK_MONOTONIC));
}

ClockPage &clock_page()
{
    return *state().page.load();
}

ScreenWatch::ScreenWatch(ClockPage &page) : page_(page)
{
    ScreenWatchers &screen = page_.screen;
    for (slot_ = 0; slot_ < ScreenWatchers::kSlots; slot_++) {
        uint32_t free_slot = 0;
        if (screen.in_use[slot_].compare_exchange_strong(free_slot, 1u)) {
            // It looks at the screen as it is before anything else.
            screen.seen[slot_] = screen.drawn.load();
            return;
        }
    }
    throw std::runtime_error("too many watchers of the screen");
}

ScreenWatch::~ScreenWatch()
{
    page_.screen.looked_real_us = real_monotonic_us();
    page_.screen.in_use[slot_] = 0;
}

bool ScreenWatch::BeginLook(bool hold)
{
    ScreenWatchers &screen = page_.screen;
    if (!hold)
        return screen.drawing.load() == 0;
    screen.looking++;
    const uint64_t give_up_us = real_monotonic_us() + kLongestLookWaitUs;
    for (uint32_t drawing = screen.drawing.load(); drawing != 0; drawing = screen.drawing.load()) {
        if (real_monotonic_us() > give_up_us) {
            EndLook(hold);
            return false;
        }
        futex_wait_a_while(screen.drawing, drawing);
    }
    return true;
}

void ScreenWatch::EndLook(bool hold)
{
    if (hold && --page_.screen.looking == 0)
        futex(&page_.screen.looking, FUTEX_WAKE, INT32_MAX, nullptr);
}

void ScreenWatch::Looked(uint64_t drawn)
{
    page_.screen.looked_real_us = real_monotonic_us();
    page_.screen.seen[slot_] = drawn;
}

void ScreenWatch::WaitForNextScreen(uint64_t drawn, int real_ms) const
{
    const uint32_t news = page_.screen.news.load();
    if (page_.screen.drawn.load() != drawn)
        return;
    const struct timespec timeout = {real_ms / 1000, static_cast<long>(real_ms % 1000) * 1000000};
    futex(&page_.screen.news, FUTEX_WAIT, news, &timeout);
}

// ---------------------------------------------------------------- speed

double clock_speed()
{
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.speed;
}

void set_clock_speed(double speed)
{
    check_speed(speed);
    ClockState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const uint64_t now = sim_now_locked(s);
        s.real_base_us = read_clock_us(CLOCK_MONOTONIC);
        s.sim_base_us = now;
        s.speed = speed;
        s.counting = false;
        publish_locked(s, s.real_base_us);
    }
    s.changed.notify_all();
}

void set_counting_clock()
{
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.counted_us = sim_now_locked(s);
    s.counting = true;
}

bool clock_is_counting()
{
    return state().counting;
}

namespace detail
{

void clock_start(double speed)
{
    check_speed(speed);
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.own_page.Reset();
    s.page = &s.own_page;
    start_locked(s, speed);
}

} // namespace detail
} // namespace simplat

extern "C" {

uint64_t plat_monotonic_us(void)
{
    ClockState &s = state();
    if (s.counting)
        return s.counted_us;
    std::lock_guard<std::mutex> lock(s.mutex);
    return sim_now_locked(s);
}

void plat_screen_drawing(void)
{
    simplat::ScreenWatchers &screen = state().page.load()->screen;
    // A sequence joins one under way; from a finished picture it starts only
    // when nobody is looking at that picture.
    uint64_t give_up_us = 0;
    while (screen.drawing.fetch_add(1) == 0) {
        const uint32_t looking = screen.looking.load();
        if (looking == 0)
            return;
        const uint64_t now_us = simplat::real_monotonic_us();
        if (give_up_us == 0)
            give_up_us = now_us + kLongestLookWaitUs;
        else if (now_us > give_up_us)
            return;
        drawing_ended(screen);
        futex_wait_a_while(screen.looking, looking);
    }
}

void plat_screen_drawn(void)
{
    ClockState &s = state();
    // Unwatched, a screen only counts: the paints the instrument's own
    // instructions are counted on pay no more than that.
    simplat::ScreenWatchers &screen = s.page.load()->screen;
    if (screen.LeastSeen() == kNever) {
        screen.drawn++;
        screen.news++;
        drawing_ended(screen);
        return;
    }
    // Under the clock's lock, so that the reading after it knows the screen
    // held the clock however soon a watcher has looked.
    std::lock_guard<std::mutex> lock(s.mutex);
    const uint64_t now = sim_now_locked(s);
    simplat::ClockPage &page = *s.page.load();
    page.screen.Drawn(now);
    drawing_ended(page.screen);
    s.stopped = s.stopped || page.screen.HoldsAt() != kNever;
}

int plat_gettimeofday(struct timeval *tv)
{
    if (tv == nullptr) {
        errno = EFAULT;
        return -1;
    }
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    *tv = to_timeval(sim_now_locked(s) + static_cast<uint64_t>(s.wall_minus_mono_us));
    return 0;
}

void plat_sleep_us(uint64_t usec)
{
    if (count_wait(usec))
        return;
    ClockState &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const uint64_t until = sim_now_locked(s) + usec;
    for (uint64_t now = sim_now_locked(s); now < until; now = sim_now_locked(s))
        s.changed.wait_for(lock, real_wait(s, until - now));
}

int plat_select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
                struct timeval *timeout)
{
    if (timeout == nullptr)
        return select(nfds, readfds, writefds, exceptfds, nullptr);
    if (simplat::clock_is_counting()) {
        // What is ready now is ready at once; otherwise the whole time-out
        // passes.
        struct timeval now = {0, 0};
        const int result = select(nfds, readfds, writefds, exceptfds, &now);
        if (result == 0) {
            count_wait(from_timeval(*timeout));
            *timeout = now;
        }
        return result;
    }
    const AwaitedInput awaited(nfds, readfds);
    ClockState &s = state();
    const uint64_t start = plat_monotonic_us();
    const uint64_t until = start + from_timeval(*timeout);
    fd_set sets[3];
    fd_set *asked[3] = {readfds, writefds, exceptfds};
    for (;;) {
        std::chrono::microseconds slice;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            const uint64_t now = sim_now_locked(s);
            if (now >= until) {
                for (fd_set *set : asked)
                    if (set != nullptr)
                        FD_ZERO(set);
                *timeout = to_timeval(0);
                return 0;
            }
            slice = real_wait(s, until - now);
        }
        fd_set *given[3];
        for (int i = 0; i < 3; i++) {
            given[i] = asked[i] != nullptr ? &sets[i] : nullptr;
            if (asked[i] != nullptr)
                sets[i] = *asked[i];
        }
        struct timeval real_timeout = to_timeval(static_cast<uint64_t>(slice.count()));
        const int result = select(nfds, given[0], given[1], given[2], &real_timeout);
        if (result == 0)
            continue;
        if (result > 0)
            for (int i = 0; i < 3; i++)
                if (asked[i] != nullptr)
                    *asked[i] = sets[i];
        const uint64_t now = plat_monotonic_us();
        *timeout = to_timeval(now < until ? until - now : 0);
        return result;
    }
}
}
