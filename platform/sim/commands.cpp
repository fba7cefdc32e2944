// The fixed shell commands of the instrument. Only command lines a model
// has registered are carried out; anything else is refused, so the
// application can never run a host command by accident.
#include "platform/platform.h"
#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct CommandTable {
    std::mutex mutex;
    std::map<std::string, simplat::CommandHandler> handlers;
    std::map<FILE *, int> open_pipes; // popen stream -> exit status for pclose
};

CommandTable &table()
{
    static CommandTable t;
    return t;
}

// Runs a registered command; false (errno set, message printed) if refused.
bool run_command(const char *command, int &status, std::string &output)
{
    if (command == nullptr) {
        errno = EFAULT;
        return false;
    }
    simplat::CommandHandler handler;
    {
        CommandTable &t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.handlers.find(command);
        if (it != t.handlers.end())
            handler = it->second;
    }
    if (!handler) {
        fprintf(stderr, "fctbench-sim: refused command \"%s\": not a command of the instrument\n",
                command);
        errno = EPERM;
        return false;
    }
    status = handler(command, output) & 0xFF;
    return true;
}

} // namespace

namespace simplat
{

void add_command(const std::string &command, CommandHandler handler)
{
    CommandTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.handlers[command] = std::move(handler);
}

void remove_command(const std::string &command)
{
    CommandTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.handlers.erase(command);
}

namespace detail
{

void commands_reset()
{
    CommandTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.handlers.clear();
    for (auto &pipe : t.open_pipes)
        fclose(pipe.first);
    t.open_pipes.clear();
}

} // namespace detail
} // namespace simplat

extern "C" {

int plat_system(const char *command)
{
    int status = 0;
    std::string output;
    if (!run_command(command, status, output))
        return -1;
    fwrite(output.data(), 1, output.size(), stdout);
    return W_EXITCODE(status, 0);
}

FILE *plat_popen(const char *command, const char *type)
{
    if (type == nullptr || strcmp(type, "r") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    int status = 0;
    std::string output;
    if (!run_command(command, status, output))
        return nullptr;
    // The output lives in memory: a simulator run writes nothing outside
    // the instrument root.
    const int fd = memfd_create("command-output", MFD_CLOEXEC);
    FILE *stream = fd >= 0 ? fdopen(fd, "w+") : nullptr;
    if (stream == nullptr) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    if (fwrite(output.data(), 1, output.size(), stream) != output.size() ||
        fseek(stream, 0, SEEK_SET) != 0) {
        fclose(stream);
        errno = EIO;
        return nullptr;
    }
    CommandTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.open_pipes[stream] = status;
    return stream;
}

int plat_pclose(FILE *stream)
{
    int status;
    {
        CommandTable &t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.open_pipes.find(stream);
        if (it == t.open_pipes.end()) {
            errno = ECHILD;
            return -1;
        }
        status = it->second;
        t.open_pipes.erase(it);
    }
    fclose(stream);
    return W_EXITCODE(status, 0);
}
}
