/*
 * Starts a Chromium process and talks to it over two pipes, one command at a time. Commands go
 * through Call, which writes a request and then takes messages from Receive until the reply with
 * its id arrives; events met on the way go to Note. Open has to come before Evaluate, WaitFor and
 * Screenshot, because it sets the session they address. A timeout, a closed pipe or an error reply
 * is thrown, while errors the page reports as events are collected in problems_.
 */
#include "report/tests/headless_browser.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace reporttest
{
namespace
{

using nlohmann::json;

// Any single answer of the browser comes within this.
constexpr int kReplyTimeoutMs = 60000;

// Each character adds six bits to the buffer, and a byte leaves as soon as eight are waiting.
// "TWFu" starts with 19 and 22: 19 << 6 | 22 is 1238, and 1238 >> 4 is 77, 'M', with four bits
// kept for the next byte.
std::string Base64Decode(const std::string &text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = value(c);
        // Padding and line breaks carry no bits and are skipped; the fewer than eight bits left at
        // the end are dropped.
        if (v < 0)
            continue;
        buffer = buffer << 6 | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return bytes;
}

// A descriptor above the ones the browser's pipe takes, closed on exec.
int HighDescriptor(int fd)
{
    // Without this a pipe end could itself be 3 or 4, and the first dup2 in the child would
    // overwrite an end the second still needs.
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

} // namespace

HeadlessBrowser::HeadlessBrowser(const std::string &work_dir)
{
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0)
        throw std::runtime_error("cannot make the browser's pipes");
    for (int *fd : {&to[0], &to[1], &from[0], &from[1]})
        *fd = HighDescriptor(*fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 stay open across exec while the originals close, so of the pipes the
    // browser holds just 3 and 4.
    posix_spawn_file_actions_adddup2(&actions, to[0], 3);
    posix_spawn_file_actions_adddup2(&actions, from[1], 4);
    std::string log = work_dir + "/browser.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: descriptor 1 must already be the log when 2
    // is copied from it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {"chromium", "--headless",
                                     // Root (as in CI) has no sandbox; the page is our own.
                                     "--no-sandbox", "--disable-gpu", "--no-first-run",
                                     "--disable-extensions", "--hide-scrollbars",
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + work_dir + "/profile", "about:blank"};
    // The pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // list ends with a null pointer.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "chromium", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The browser's ends are closed here too. If this process kept from[1], a read would never see
    // the end of the pipe after the browser exits.
    close(to[0]);
    close(from[1]);
    to_browser_ = to[1];
    from_browser_ = from[0];
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start chromium (scripts/deps.sh installs "
                                             "it): ") +
                                 std::strerror(rc));
    }
}

HeadlessBrowser::~HeadlessBrowser()
{
    if (pid_ > 0) {
        // Asks the browser to quit and kills it if that fails, since waitpid below would otherwise
        // wait for a process that goes on running. An exception must not leave the destructor.
        try {
            Call("Browser.close", json::object(), false);
        } catch (const std::exception &) {
            kill(pid_, SIGKILL);
        }
        int status;
        waitpid(pid_, &status, 0);
    }
    close(to_browser_);
    close(from_browser_);
}

// Returns the next whole message. One read may bring several messages or a part of one, so the
// rest stays in received_: after {"id":1}, a NUL and {"me, the first call returns the object and
// {"me waits for its remainder.
json HeadlessBrowser::Receive()
{
    for (;;) {
        std::size_t end = received_.find('\0');
        if (end != std::string::npos) {
            json message = json::parse(received_.substr(0, end));
            received_.erase(0, end + 1);
            return message;
        }
        pollfd fd{from_browser_, POLLIN, 0};
        // The time limit starts anew with each wait for bytes; it does not cover the whole
        // message.
        int ready = poll(&fd, 1, kReplyTimeoutMs);
        if (ready == 0)
            throw std::runtime_error("the browser did not answer in time");
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[65536];
        ssize_t got = read(from_browser_, buffer, sizeof buffer);
        if (got <= 0)
            throw std::runtime_error("the browser closed its pipe");
        received_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Runs only from within Call, so an event still in the pipe is missing from problems() until a
// later command reads past it.
void HeadlessBrowser::Note(const json &event)
{
    const std::string method = event.value("method", "");
    const json &params = event.contains("params") ? event["params"] : json::object();
    if (method == "Runtime.exceptionThrown") {
        problems_.push_back("exception: " + params["exceptionDetails"].dump());
    } else if (method == "Runtime.consoleAPICalled") {
        std::string type = params.value("type", "");
        if (type == "error" || type == "warning" || type == "assert")
            problems_.push_back("console." + type + ": " + params["args"].dump());
    } else if (method == "Log.entryAdded") {
        std::string level = params["entry"].value("level", "");
        if (level == "error" || level == "warning")
            problems_.push_back("log " + level + ": " + params["entry"].value("text", ""));
    }
}

json HeadlessBrowser::Call(const std::string &method, const json &params, bool in_page)
{
    int id = next_id_++;
    json message = {{"id", id}, {"method", method}, {"params", params}};
    // Commands for the page carry its session; those for the browser itself, such as creating a
    // target, go without.
    if (in_page)
        message["sessionId"] = session_;
    std::string text = message.dump();
    text += '\0';
    // A pipe may take just part of a long message, so writing goes on from the first byte not yet
    // sent.
    for (std::size_t sent = 0; sent < text.size();) {
        ssize_t wrote = write(to_browser_, text.data() + sent, text.size() - sent);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            throw std::runtime_error("cannot write to the browser");
        sent += static_cast<std::size_t>(wrote);
    }
    for (;;) {
        json reply = Receive();
        if (!reply.contains("id")) {
            Note(reply);
            continue;
        }
        // A reply with another id belongs to an earlier command whose caller has already given up
        // on it.
        if (reply["id"] != id)
            continue;
        if (reply.contains("error"))
            throw std::runtime_error(method + ": " + reply["error"].dump());
        return reply["result"];
    }
}

void HeadlessBrowser::Open(const std::string &url, int width, int height)
{
    std::string target = Call("Target.createTarget", {{"url", "about:blank"}}, false)["targetId"];
    session_ = Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}},
                    false)["sessionId"];
    // Reporting and the window size are set up before navigating, so that errors during loading
    // are seen and the first layout has the right width.
    Call("Runtime.enable", json::object());
    Call("Log.enable", json::object());
    Call("Page.enable", json::object());
    Call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
    // The reply does not mean that the page's scripts are done; callers use WaitFor for that.
    json navigated = Call("Page.navigate", {{"url", url}});
    if (navigated.contains("errorText"))
        throw std::runtime_error("cannot open " + url + ": " + navigated["errorText"].dump());
}

json HeadlessBrowser::Evaluate(const std::string &expression)
{
    json result = Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (result.contains("exceptionDetails"))
        throw std::runtime_error("the page's script failed: " + result["exceptionDetails"].dump());
    // An undefined result comes without a "value" and is returned as null.
    return result["result"].value("value", json());
}

bool HeadlessBrowser::WaitFor(const std::string &expression, std::chrono::seconds deadline)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        // The double negation turns any result, even a DOM node, into a plain boolean; the
        // parentheses keep an expression such as a && b whole.
        json value = Evaluate("!!(" + expression + ")");
        if (value.is_boolean() && value.get<bool>())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string HeadlessBrowser::Screenshot(int width, int height)
{
    json shot =
        Call("Page.captureScreenshot",
             {{"format", "png"},
              {"captureBeyondViewport", true},
              {"clip", {{"x", 0}, {"y", 0}, {"width", width}, {"height", height}, {"scale", 1}}}});
    return Base64Decode(shot["data"].get<std::string>());
}

} // namespace reporttest
