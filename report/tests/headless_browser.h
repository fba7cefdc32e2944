// Headless Chromium driven over its DevTools protocol on a pipe (fds 3 and
// 4 of the browser, JSON messages ended by NUL): a page loaded as a person
// would open it, its scripts' errors and console messages collected.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace reporttest
{

class HeadlessBrowser
{
  public:
    // Starts the browser with a profile of its own in `work_dir`.
    explicit HeadlessBrowser(const std::string &work_dir);
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    // Opens the URL in a new page of `width` x `height` pixels.
    void Open(const std::string &url, int width, int height);
    // The value of a JavaScript expression in the page.
    nlohmann::json Evaluate(const std::string &expression);
    // Waits until the expression is truthy; false at the deadline.
    bool WaitFor(const std::string &expression, std::chrono::seconds deadline);
    // A PNG of the page's top `height` pixels.
    std::string Screenshot(int width, int height);

    // Exceptions and console errors and warnings of the page, as text.
    const std::vector<std::string> &problems() const { return problems_; }

  private:
    nlohmann::json Call(const std::string &method, const nlohmann::json &params,
                        bool in_page = true);
    nlohmann::json Receive();
    void Note(const nlohmann::json &event);

    int pid_ = -1;
    int to_browser_ = -1;
    int from_browser_ = -1;
    int next_id_ = 1;
    std::string session_;
    std::string received_;
    std::vector<std::string> problems_;
};

} // namespace reporttest
