/*
 * Keeps an EEPROM model's cells in a host file through one descriptor held for the object's life.
 * The constructor makes the image when it is missing, opens it, checks it and loads it over the
 * caller's cells. After that, keep writes changed ranges at their own offsets.
 */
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

namespace
{

// A new part's image, under a temporary name first so that a power cut
// never leaves a part image that is not whole.
void MakeImage(const std::string &path, const uint8_t *cells, size_t size)
{
	const std::string fresh = path + ".new";
	const int fd =
		::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
	if (fd < 0)
		throw std::runtime_error("cannot make " + path + ": " + strerror(errno));
	// The data is synced before the rename, so the final name never refers to contents not yet
	// written out.
	const bool whole =
		pwrite(fd, cells, size, 0) == static_cast<ssize_t>(size) && fsync(fd) == 0;
	const std::string reason = strerror(errno);
	::close(fd);
	if (!whole || rename(fresh.c_str(), path.c_str()) != 0) {
		unlink(fresh.c_str());
		throw std::runtime_error("cannot make " + path + ": " + reason);
	}
}

} // namespace

EepromFile::EepromFile(const std::string &host_path, uint8_t *cells, size_t size) : path_(host_path)
{
	struct stat st;
	// lstat does not follow links, so a dangling link counts as present: no image replaces it, and
	// the open below fails.
	if (lstat(path_.c_str(), &st) != 0) {
		if (errno != ENOENT)
			throw std::runtime_error("cannot read " + path_ + ": " + strerror(errno));
		MakeImage(path_, cells, size);
	}
	fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
	if (fd_ < 0)
		throw std::runtime_error("cannot open " + path_ + ": " + strerror(errno));
	// Checked before the read, so a refused file leaves `cells` untouched. The destructor does not
	// run when a constructor throws, hence the close by hand.
	if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
	    st.st_size != static_cast<off_t>(size)) {
		::close(fd_);
		throw std::runtime_error(path_ + ": not an EEPROM image of " +
					 std::to_string(size) + " bytes; left as it is");
	}
	if (pread(fd_, cells, size, 0) != static_cast<ssize_t>(size)) {
		const std::string reason = strerror(errno);
		::close(fd_);
		throw std::runtime_error("cannot read " + path_ + ": " + reason);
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
