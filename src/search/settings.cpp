/*
 * Builds local-search settings from config.chns. Only the batch and schedule fields are
 * overwritten, and which ones depends on the strategy text.
 */
#include "search/settings.h"

#include <stdexcept>

namespace vizizi {

CHNSConfig resolve_chns_config(const SolverConfig& config) {
    CHNSConfig result = config.chns;
    const std::string& search = config.search;
    if (search == "CHNS") {
        result.randomize_batch_and_idle = true;
        return result;
    }
    if (search == "CHNS-ADAPT") {
        result.randomize_batch_and_idle = false;
        return result;
    }
    // Runs after the "CHNS-ADAPT" check, so that text never reaches stoi.
    if (search.size() > 4 && search.compare(0, 4, "CHNS") == 0) {
        // std::stoi stops at the first non-digit, so "CHNS5x" reads 5. It throws
        // std::invalid_argument on text with no leading number. "CHNS-3" reads -3 and is rejected
        // below.
        const int batch = std::stoi(search.substr(4));
        if (batch < 1) {
            throw std::runtime_error("CHNS fixed batch size must be positive");
        }
        result.min_batch_size = batch;
        result.max_batch_size = batch;
        result.randomize_batch_and_idle = false;
        return result;
    }
    throw std::runtime_error("Unsupported search strategy: " + search);
}

}  // namespace vizizi
