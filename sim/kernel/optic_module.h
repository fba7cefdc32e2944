// mod_lightio inside the simulated instrument: the module built against the
// kernel shim, the bus models on register 1 (module EEPROM and temperature
// sensor), and the "insmod" command that loads the module.
#pragma once

#include "sim/hw/bus_lines_model.h"
#include "sim/hw/eeprom_file.h"
#include "sim/hw/reg_window.h"
#include "sim/kernel/sim_iomem.h"

#include <memory>
#include <string>

namespace simkernel
{

// The command line the application runs to load the module.
extern const char *const kInsmodCommand;
// Where the instrument keeps the module's EEPROM cells.
constexpr const char *kEepromFile = "/sim/opm_eeprom.bin";

struct Options {
	// Keep the module EEPROM in <root>/sim/opm_eeprom.bin (created blank,
	// all 0xFF, when missing) and append the kernel log to <root>/sim/kernel.log.
	bool use_instrument_files = true;
	// The register window the module maps. Null: a plain window of 16-bit
	// registers with register 1 wired to lines() (the tests' window). A full
	// FPGA model passes its own and forwards register 1 to
	// bus_lines_write/bus_lines_read on lines(), starting register 1 at
	// lines()->ctrlout.
	const struct sim_iomem_ops *window_ops = nullptr;
	void *window_ctx = nullptr;
};

// The module and its hardware. Only one can be loaded at a time (the
// module's state is that of one kernel).
class Module
{
      public:
	explicit Module(const Options &options);
	~Module();
	Module(const Module &) = delete;
	Module &operator=(const Module &) = delete;

	struct bus_lines *lines()
	{
		return lines_;
	}
	// The plain window, or null when the caller gave its own.
	struct reg_window *window()
	{
		return window_.get();
	}

	// Runs the module's init (as insmod does); 0, or its negative code;
	// -EEXIST when a module is already loaded.
	int load();
	// Runs the module's exit; -ENOENT when it is not loaded.
	int unload();
	bool loaded() const
	{
		return loaded_;
	}

      private:
	static void programmed(void *ctx, unsigned page, const uint8_t *data);

	Options options_;
	struct bus_lines *lines_ = nullptr;
	std::unique_ptr<struct reg_window> window_;
	std::unique_ptr<simhw::EepromFile> eeprom_file_;
	bool own_log_file_ = false;
	bool loaded_ = false;
};

// Installs the module into the current instrument (simplat::setup first):
// creates the bus models and registers kInsmodCommand, whose every run
// loads the module (a second run fails, as insmod does). The returned
// module stays installed until the instrument is torn down.
std::shared_ptr<Module> install(const Options &options = {});

} // namespace simkernel
