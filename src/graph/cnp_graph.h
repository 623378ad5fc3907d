#pragma once
// PLACEHOLDER: replaced by the CNP solution graph.
#include <memory>
#include <unordered_set>
#include <vector>
namespace vizizi {
class CNP_Graph {
public:
    CNP_Graph() = default;
};
}  // namespace vizizi
