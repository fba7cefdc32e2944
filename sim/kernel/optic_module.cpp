// mod_lightio in the simulated instrument; see optic_module.h.
#include "sim/kernel/optic_module.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/hw/bus_lines_alloc.h"
#include "sim/kernel/sim_kernel.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace simkernel
{

// Ties the kernel module to its simulated hardware and offers it behind a simulated insmod
// command. Constructing a Module builds the bus models, the register window and, if asked, the
// host files; load() then attaches the window and runs the module's init, and unload() undoes
// both. One process-wide flag, shared by all instances, admits a single load at a time.
const char *const kInsmodCommand = "insmod /lib/modules/2.6.30/mod_lightio.ko";

namespace
{

std::atomic<bool> g_any_loaded{false};

uint64_t sim_clock(void *)
{
	return plat_monotonic_us();
}

const struct sim_iomem_ops kPlainWindowOps = {reg_window_read16, reg_window_write16};

} // namespace

void Module::programmed(void *ctx, unsigned page, const uint8_t *data)
{
	auto *self = static_cast<Module *>(ctx);
	// Null when the instrument's files are not used; page 3 lands at byte 3 * AT24C512_PAGE.
	if (self->eeprom_file_)
		self->eeprom_file_->keep(static_cast<size_t>(page) * AT24C512_PAGE, data,
					 AT24C512_PAGE);
}

Module::Module(const Options &options) : options_(options)
{
	struct bus_lines_config config = {};
	config.now_us = sim_clock;
	config.programmed = programmed;
	config.programmed_ctx = this;
	lines_ = bus_lines_create(&config);
	if (lines_ == nullptr)
		throw std::bad_alloc();
	if (options_.window_ops == nullptr) {
		window_ = std::make_unique<struct reg_window>();
		reg_window_init(window_.get(), lines_, lines_->ctrlout);
	}
	if (options_.use_instrument_files) {
		const std::string dir = simplat::host_path("/sim");
		const std::string image = simplat::host_path(kEepromFile);
		if (dir.empty() || image.empty())
			throw std::runtime_error("no instrument root for mod_lightio's EEPROM");
		std::filesystem::create_directories(dir);
		eeprom_file_ = std::make_unique<simhw::EepromFile>(image, lines_->eeprom.mem,
								   AT24C512_SIZE);
		simkernel::set_log_file(dir + "/kernel.log");
		own_log_file_ = true;
	}
}

Module::~Module()
{
	unload();
	if (own_log_file_)
		simkernel::set_log_file("");
	// Reset by hand because members outlive this body, and the file was given the cell array
	// inside lines_, destroyed next.
	eeprom_file_.reset();
	bus_lines_destroy(lines_);
}

int Module::load()
{
	bool expected = false;
	// Test and set in one step, so of two racing loads one gets -EEXIST before it can replace the
	// attached window.
	if (!g_any_loaded.compare_exchange_strong(expected, true))
		return -EEXIST;
	if (options_.window_ops != nullptr)
		sim_iomem_attach(options_.window_ops, options_.window_ctx);
	else
		sim_iomem_attach(&kPlainWindowOps, window_.get());
	const int ret = sim_module_entry_init();
	if (ret != 0) {
		// Releases window and flag, so a later load can try again.
		sim_iomem_attach(nullptr, nullptr);
		g_any_loaded.store(false);
		return ret;
	}
	loaded_ = true;
	return 0;
}

int Module::unload()
{
	// Lets the destructor call this unconditionally, and keeps an unloaded instance from clearing
	// another's flag.
	if (!loaded_)
		return -ENOENT;
	sim_module_entry_exit();
	sim_iomem_attach(nullptr, nullptr);
	loaded_ = false;
	g_any_loaded.store(false);
	return 0;
}

std::shared_ptr<Module> install(const Options &options)
{
	auto module = std::make_shared<Module>(options);
	// The captured pointer keeps the module alive as long as the command holds this function.
	simplat::add_command(kInsmodCommand, [module](const std::string &, std::string &output) {
		const int ret = module->load();
		if (ret == 0)
			return 0;
		// A second run gives -EEXIST, printed as "-17 File exists"; codes outside -4095..-1 get
		// EIO's text.
		output = std::string(
				 "insmod: error inserting '/lib/modules/2.6.30/mod_lightio.ko': ") +
			 std::to_string(ret) + " " + strerror(ret < 0 && ret > -4096 ? -ret : EIO) +
			 "\n";
		return 1;
	});
	return module;
}

} // namespace simkernel
