// What every device model of the board shares: a device whose opens are
// served entirely by the model, each open holding a reserved descriptor and
// the model's shared state (so an open file outlives nothing it needs), and
// the error return of the request overrides.
#pragma once

#include "platform/sim/sim_platform.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

namespace simboard
{

// -1 with errno set to `error`, as a refused request returns.
inline int Refuse(int error)
{
    errno = error;
    return -1;
}

// `File` is constructed from (descriptor, std::shared_ptr<State>). While
// `present` (when given) says no, an open fails with ENODEV: the device is
// missing from the board.
template <typename File, typename State> class ModelDevice : public simplat::Device
{
  public:
    explicit ModelDevice(std::shared_ptr<State> state, std::function<bool()> present = {})
        : state_(std::move(state)), present_(std::move(present))
    {
    }

    std::shared_ptr<simplat::OpenFile> open(int) override
    {
        if (present_ && !present_()) {
            errno = ENODEV;
            return nullptr;
        }
        const int fd = simplat::reserve_descriptor();
        if (fd < 0)
            return nullptr;
        return std::make_shared<File>(fd, state_);
    }

  private:
    std::shared_ptr<State> state_;
    std::function<bool()> present_;
};

// Serves an instrument path with a device for as long as it lives.
class DeviceRegistration
{
  public:
    DeviceRegistration(std::string path, std::shared_ptr<simplat::Device> device)
        : path_(std::move(path))
    {
        simplat::add_device(path_, std::move(device));
    }
    ~DeviceRegistration() { simplat::remove_device(path_); }
    DeviceRegistration(const DeviceRegistration &) = delete;
    DeviceRegistration &operator=(const DeviceRegistration &) = delete;

  private:
    std::string path_;
};

} // namespace simboard
