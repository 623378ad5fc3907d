#pragma once

// A stop poll for tests of the searches' stop checks.

#include "common/stop_condition.h"

namespace vizizi::test_support {

// Asks for the stop from its `stop_at`-th question on (never when stop_at is
// 0) and counts the questions.
class CountingPoll final : public StopPoll {
public:
    explicit CountingPoll(int stop_at) : stop_at(stop_at) {}
    bool stop_requested(Deadline) override {
        ++questions;
        return stop_at > 0 && questions >= stop_at;
    }
    int questions = 0;

private:
    int stop_at;
};

}  // namespace vizizi::test_support
