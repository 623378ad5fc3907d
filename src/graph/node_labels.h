#pragma once

// Labels on some of a graph's nodes, all dropped at once in constant time: a
// node carries a label while its stamp equals the current one, so starting
// afresh only advances the stamp. After 2^32 - 1 fresh starts the stamps
// wrap; every stamp is then cleared, so that an old label never passes for a
// new one.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vizizi {

class NodeLabels {
public:
    void resize(int node_count) {
        stamps.assign(static_cast<std::size_t>(node_count), 0);
        values.assign(static_cast<std::size_t>(node_count), 0);
        current = 0;
    }

    // Drops every label.
    void clear() {
        if (++current == 0) {
            std::fill(stamps.begin(), stamps.end(), 0u);
            current = 1;
        }
    }

    void set(int node, int value) {
        stamps[node] = current;
        values[node] = value;
    }
    bool has(int node) const { return stamps[node] == current; }
    // The label of a labelled node.
    int value(int node) const { return values[node]; }

private:
    std::vector<std::uint32_t> stamps;
    std::vector<int> values;
    std::uint32_t current = 0;
};

}  // namespace vizizi
