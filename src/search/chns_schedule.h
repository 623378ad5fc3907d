#pragma once

// Batch sizes and idle limit of one local-search call. Three schedules:
//   randomised  one batch size drawn per call from [random_batch_min,
//               random_batch_max]; idle limit random_idle_product / size,
//               clamped to [random_min_idle_steps, random_max_idle_steps];
//   fixed       min_batch_size == max_batch_size, idle limit max_idle_steps;
//   growing     min_batch_size plus 2 for every batch_idle_threshold idle
//               iterations, capped at max_batch_size.

#include <random>

#include "search/settings.h"

namespace vizizi {

class ChnsSchedule {
public:
    // Validates the settings and, on the randomised schedule, draws the
    // batch size: the engine's first use. Throws std::invalid_argument for
    // an empty random range ("max must be positive"), for a random batch
    // that could be 0 or negative, and for a growing batch without a
    // positive idle threshold.
    ChnsSchedule(const CHNSConfig& config, std::mt19937& engine);

    int idle_limit() const { return idle_limit_; }

    // Batch size of an iteration that starts with `idle_count` idle
    // iterations behind it.
    int batch_size(int idle_count) const;

private:
    bool growing_ = false;
    int batch_size_ = 0;        // fixed or drawn size; start size when growing
    int max_batch_size_ = 0;    // cap when growing
    int idle_threshold_ = 1;    // idle iterations per growth step
    int idle_limit_ = 0;
};

}  // namespace vizizi
