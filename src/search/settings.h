#pragma once

// Settings of the local search and of a population search. Plain records:
// the default constructor fixes every default, assignment validates nothing;
// unsuitable values show up where they are used.

#include <string>

namespace vizizi {

// Settings of the CHNS local search.
struct CHNSConfig {
    int max_idle_steps = 500;        // idle limit of the non-randomised schedules
    double theta = 0.3;              // probability of the best-node removal move
    int min_batch_size = 2;          // fixed batch, or start of the growing batch
    int max_batch_size = 10;         // cap of the growing batch
    int batch_idle_threshold = 100;  // idle iterations per growth of the batch by 2
    bool randomize_batch_and_idle = true;
    int random_batch_min = 1;
    int random_batch_max = 50;
    int random_idle_product = 2000;  // random idle limit = this / batch size, clamped
    int random_min_idle_steps = 40;
    int random_max_idle_steps = 1000;
};

// Settings of a population search.
struct SolverConfig {
    int population_size = 6;
    int offspring_count = 1;
    int transfer_interval = 50;
    int seed = 0;
    double partial_ratio = 0.95;     // carried for the caller, read by nothing here
    double beta = 0.9;               // probability of keeping a node both parents remove
    double display_interval = 60.0;  // carried for the caller, read by nothing here
    double max_runtime = 0.0;        // seconds from construction; 0 or less: no limit
    std::string search = "CHNS";
    CHNSConfig chns;
    // Filled by a population from `search` and `chns`; the settings every
    // local search of that population uses.
    CHNSConfig resolved_chns;
};

// Turns the strategy text `config.search` and `config.chns` into the
// local-search settings a population uses:
//   "CHNS"        randomised batch and idle schedule,
//   "CHNS-ADAPT"  growing batch,
//   "CHNS<n>"     fixed batch of n (read as std::stoi reads it).
CHNSConfig resolve_chns_config(const SolverConfig& config);

}  // namespace vizizi
