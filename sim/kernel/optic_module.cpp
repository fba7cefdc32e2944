// mod_lightio in the simulated instrument; see optic_module.h.
#include "sim/kernel/optic_module.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/hw/bus_lines_alloc.h"
#include "sim/kernel/sim_kernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace opticsim
{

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
	if (self->eeprom_fd_ < 0)
		return;
	const off_t at = static_cast<off_t>(page) * AT24C512_PAGE;
	if (pwrite(self->eeprom_fd_, data, AT24C512_PAGE, at) != AT24C512_PAGE)
		fprintf(stderr, "fctbench-sim: cannot keep EEPROM page %u: %s\n", page,
			strerror(errno));
}

void Module::open_eeprom_file(const std::string &path)
{
	eeprom_fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (eeprom_fd_ < 0)
		throw std::runtime_error("cannot open " + path + ": " + strerror(errno));
	struct stat st;
	if (fstat(eeprom_fd_, &st) == 0 && st.st_size == AT24C512_SIZE &&
	    pread(eeprom_fd_, lines_->eeprom.mem, AT24C512_SIZE, 0) == AT24C512_SIZE)
		return;
	// a new module: a blank EEPROM
	if (pwrite(eeprom_fd_, lines_->eeprom.mem, AT24C512_SIZE, 0) != AT24C512_SIZE ||
	    ftruncate(eeprom_fd_, AT24C512_SIZE) != 0)
		throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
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
		if (dir.empty())
			throw std::runtime_error("no instrument set up for mod_lightio");
		std::filesystem::create_directories(dir);
		open_eeprom_file(dir + "/opm_eeprom.bin");
		simkernel::set_log_file(dir + "/kernel.log");
		own_log_file_ = true;
	}
}

Module::~Module()
{
	unload();
	if (own_log_file_)
		simkernel::set_log_file("");
	if (eeprom_fd_ >= 0)
		::close(eeprom_fd_);
	bus_lines_destroy(lines_);
}

int Module::load()
{
	bool expected = false;
	if (!g_any_loaded.compare_exchange_strong(expected, true))
		return -EEXIST;
	if (options_.window_ops != nullptr)
		sim_iomem_attach(options_.window_ops, options_.window_ctx);
	else
		sim_iomem_attach(&kPlainWindowOps, window_.get());
	const int ret = sim_module_entry_init();
	if (ret != 0) {
		sim_iomem_attach(nullptr, nullptr);
		g_any_loaded.store(false);
		return ret;
	}
	loaded_ = true;
	return 0;
}

int Module::unload()
{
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
	simplat::add_command(kInsmodCommand, [module](const std::string &, std::string &output) {
		const int ret = module->load();
		if (ret == 0)
			return 0;
		output = std::string(
				 "insmod: error inserting '/lib/modules/2.6.30/mod_lightio.ko': ") +
			 std::to_string(ret) + " " + strerror(ret < 0 && ret > -4096 ? -ret : EIO) +
			 "\n";
		return 1;
	});
	return module;
}

} // namespace opticsim
