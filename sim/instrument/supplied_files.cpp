/*
 * Fills the current instrument root with the generated data files and, where it has none, the
 * limits file; simplat must have a root set up first.
 */
#include "sim/instrument/supplied_files.h"

#include "platform/sim/sim_platform.h"

#include <filesystem>

namespace siminstrument
{

bool InstallSuppliedFiles(std::string &error)
{
    namespace fs = std::filesystem;
    const std::string root = simplat::root();
    if (root.empty()) {
        error = "no instrument is set up";
        return false;
    }
    std::error_code failure;
    // The error_code overload reports a failure through `failure` instead of throwing.
    fs::copy(FCT_INSTRUMENT_DATA_DIR, root,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, failure);
    if (failure) {
        error = std::string("cannot copy the supplied files from ") + FCT_INSTRUMENT_DATA_DIR +
                " into " + root + ": " + failure.message();
        return false;
    }
    // The station's limits are its own once installed: a changed file stays.
    const fs::path limits = fs::path(root) / "app/fct/limits.json";
    // copy_file creates no directories, so "app/fct" must already exist in the root by this point.
    if (!fs::exists(limits) && !fs::copy_file(FCT_LIMITS_FILE, limits, failure)) {
        error =
            std::string("cannot install the limits file into ") + root + ": " + failure.message();
        return false;
    }
    return true;
}

} // namespace siminstrument
