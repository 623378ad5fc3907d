#pragma once
// PLACEHOLDER: replaced by the DCNP solution graph.
#include <memory>
#include <unordered_set>
#include <vector>
namespace vizizi {
class DCNP_Graph {
public:
    DCNP_Graph() = default;
};
}  // namespace vizizi
