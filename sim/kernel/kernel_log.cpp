// The kernel log: every printk of the module, split into lines, kept for
// the tests and written to the instrument's log file.
#include "sim/kernel/sim_kernel.h"
#include "sim/kernel/include/sim_kapi.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Collects the module's printk text and cuts it into lines. printk formats the message and
// log_append adds it to the unfinished line; each newline completes a line, which goes to the
// file, to stderr and to the captured lines as the switches say. The query functions return
// copies, and one mutex guards all of it.
struct LogState {
	std::mutex mutex;
	std::string open_line;
	std::vector<std::string> lines;
	FILE *file = nullptr;
	std::string file_path;
	bool echo = false;
	bool capture = true;
};

LogState &log_state()
{
	static LogState s;
	return s;
}

// The test suites produce millions of debug lines; the oldest go first.
constexpr size_t kMaxLines = 400000;

// With "ab" pending, the text "c\nd\ne" completes the lines "abc" and "d" and leaves "e" pending
// for the next call.
void log_append(const char *text)
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.open_line += text;
	size_t start = 0;
	for (;;) {
		const size_t nl = s.open_line.find('\n', start);
		if (nl == std::string::npos)
			break;
		std::string line = s.open_line.substr(start, nl - start);
		if (s.file != nullptr) {
			fputs(line.c_str(), s.file);
			fputc('\n', s.file);
		}
		if (s.echo)
			fprintf(stderr, "[kernel] %s\n", line.c_str());
		if (s.capture) {
			// Dropping half at once keeps the costly shift of the vector rare: at 400000 lines the
			// oldest 200000 go.
			if (s.lines.size() >= kMaxLines)
				s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxLines / 2);
			s.lines.push_back(std::move(line));
		}
		start = nl + 1;
	}
	s.open_line.erase(0, start);
	if (s.file != nullptr)
		fflush(s.file);
}

} // namespace

extern "C" {

int printk(const char *fmt, ...)
{
	char small[512];
	va_list ap;
	va_start(ap, fmt);
	const int n = vsnprintf(small, sizeof(small), fmt, ap);
	va_end(ap);
	if (n < 0)
		return n;
	if (static_cast<size_t>(n) < sizeof(small)) {
		log_append(small);
		return n;
	}
	std::vector<char> big(static_cast<size_t>(n) + 1);
	// The first pass used up the argument list, so it is started again. Messages of 512 characters
	// or more come here, since the small buffer needs a byte for the terminator.
	va_start(ap, fmt);
	vsnprintf(big.data(), big.size(), fmt, ap);
	va_end(ap);
	log_append(big.data());
	return n;
}

} // extern "C"

namespace simkernel
{

std::vector<std::string> log_lines()
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	return s.lines;
}

std::vector<std::string> log_grep(const std::string &text)
{
	std::vector<std::string> found;
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	for (const auto &line : s.lines) {
		if (line.find(text) != std::string::npos)
			found.push_back(line);
	}
	if (s.open_line.find(text) != std::string::npos)
		found.push_back(s.open_line);
	return found;
}

bool log_contains(const std::string &text)
{
	return !log_grep(text).empty();
}

void log_clear()
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.lines.clear();
	s.open_line.clear();
}

void set_log_file(const std::string &path)
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	if (s.file != nullptr)
		fclose(s.file);
	s.file = nullptr;
	s.file_path = path;
	// An empty path just ends file logging; if the open fails, file stays null and lines are not
	// written to a file.
	if (!path.empty())
		s.file = fopen(path.c_str(), "a");
}

void set_log_echo(bool echo)
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.echo = echo;
}

void set_log_capture(bool capture)
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.capture = capture;
}

} // namespace simkernel
