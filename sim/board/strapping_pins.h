// The board-strapping pins PB8, PB9 and PB27 (GPIO 72, 73, 91) as the
// sysfs GPIO shell commands see them: a pin must be exported before its
// direction can be set, and its value can be read only while exported.
#pragma once

#include <array>
#include <memory>
#include <mutex>

namespace simboard
{

class StrappingPins
{
  public:
    // The three levels, in the order PB8, PB9, PB27.
    using Levels = std::array<int, 3>;
    // A board with the Lattice LFE5U-45F.
    static constexpr Levels kDefault = {0, 0, 1};

    StrappingPins();
    ~StrappingPins();
    StrappingPins(const StrappingPins &) = delete;
    StrappingPins &operator=(const StrappingPins &) = delete;

    void set(Levels levels);

  private:
    struct State;
    void add_pin_commands(size_t pin);
    std::shared_ptr<State> state_;
};

} // namespace simboard
