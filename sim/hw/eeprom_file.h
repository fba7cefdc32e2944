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
	// Opens `host_path` (created if missing). A file holding a whole image
	// of `size` bytes is loaded into `cells`; anything else is taken for a
	// new part and replaced by the image `cells` holds now (a blank part).
	// Throws std::runtime_error when the file cannot be opened or written.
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
