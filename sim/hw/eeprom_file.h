// The cells of an EEPROM model kept in a file of the instrument root, so
// that a part keeps what was programmed from one run of the simulated
// instrument to the next, as the real part keeps it across power cycles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace simhw
{

class EepromFile
{
      public:
	// Opens `host_path` and loads its image of `size` bytes into `cells`.
	// A missing file is a new part: it is made from the image `cells`
	// holds now (a blank part), whole or not at all. A file of any other
	// size is the user's data, not a part's image: it is refused and left
	// as it is. Throws std::runtime_error, naming the file, when it is
	// refused or cannot be read or made.
	EepromFile(const std::string &host_path, uint8_t *cells, size_t size);
	~EepromFile();
	EepromFile(const EepromFile &) = delete;
	EepromFile &operator=(const EepromFile &) = delete;

	// Keeps `length` cells from `offset` after they changed; a failure is
	// reported on stderr and leaves the model's cells as they are.
	void keep(size_t offset, const uint8_t *data, size_t length);

      private:
	std::string path_;
	int fd_ = -1;
};

} // namespace simhw
