#include "search/chns_schedule.h"

#include <algorithm>
#include <stdexcept>

#include "common/draws.h"

namespace vizizi {

ChnsSchedule::ChnsSchedule(const CHNSConfig& config, std::mt19937& engine) {
    if (config.randomize_batch_and_idle) {
        const long long range =
            static_cast<long long>(config.random_batch_max) - config.random_batch_min + 1;
        if (range <= 0) {
            throw std::invalid_argument("max must be positive");
        }
        // A batch of 0 would divide by zero below, and a negative one makes
        // no sense as a count of nodes to move.
        if (config.random_batch_min < 1) {
            throw std::invalid_argument("CHNS random_batch_min must be at least 1");
        }
        batch_size_ = config.random_batch_min + random_index(engine, static_cast<int>(range));
        idle_limit_ = std::min(std::max(config.random_idle_product / batch_size_,
                                        config.random_min_idle_steps),
                               config.random_max_idle_steps);
        return;
    }
    idle_limit_ = config.max_idle_steps;
    batch_size_ = config.min_batch_size;
    if (config.min_batch_size != config.max_batch_size) {
        if (config.batch_idle_threshold < 1) {
            throw std::invalid_argument(
                "CHNS batch_idle_threshold must be at least 1 when the batch grows");
        }
        growing_ = true;
        max_batch_size_ = config.max_batch_size;
        idle_threshold_ = config.batch_idle_threshold;
    }
}

int ChnsSchedule::batch_size(int idle_count) const {
    if (!growing_) {
        return batch_size_;
    }
    // Widened so that a long idle run cannot overflow before the cap.
    const long long grown = batch_size_ + 2LL * (idle_count / idle_threshold_);
    return static_cast<int>(std::min<long long>(grown, max_batch_size_));
}

}  // namespace vizizi
