// An instrument device served by a host path instead of its model (a USB
// serial adapter wired to a real fixture, a pseudo-terminal, a host touch
// screen's event device, a FIFO of records): every open opens the host
// path with the application's flags, and every request, termios included,
// goes to that descriptor as it is. It answers in real time, whatever the
// clock speed.
#pragma once

#include "platform/sim/sim_platform.h"

#include <string>

namespace siminstrument
{

class MappedDevice : public simplat::Device
{
  public:
    explicit MappedDevice(std::string host_path) : host_path_(std::move(host_path)) {}
    std::shared_ptr<simplat::OpenFile> open(int flags) override;

  private:
    std::string host_path_;
};

} // namespace siminstrument
