#include "sim/hw/eeprom_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace simhw
{

EepromFile::EepromFile(const std::string &host_path, uint8_t *cells, size_t size) : path_(host_path)
{
	fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd_ < 0)
		throw std::runtime_error("cannot open " + path_ + ": " + strerror(errno));
	const auto whole = static_cast<ssize_t>(size);
	struct stat st;
	if (fstat(fd_, &st) == 0 && st.st_size == whole && pread(fd_, cells, size, 0) == whole)
		return;
	if (pwrite(fd_, cells, size, 0) != whole || ftruncate(fd_, whole) != 0) {
		const std::string reason = strerror(errno);
		::close(fd_);
		throw std::runtime_error("cannot write " + path_ + ": " + reason);
	}
}

EepromFile::~EepromFile()
{
	::close(fd_);
}

void EepromFile::keep(size_t offset, const uint8_t *data, size_t length)
{
	if (pwrite(fd_, data, length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length))
		fprintf(stderr, "fctbench-sim: cannot keep %zu EEPROM bytes at %zu in %s: %s\n",
			length, offset, path_.c_str(), strerror(errno));
}

} // namespace simhw
