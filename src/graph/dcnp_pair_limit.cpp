#include "graph/dcnp_pair_limit.h"

#include <algorithm>
#include <cstddef>

#include "graph/reach_batch.h"

namespace vizizi {
namespace {

long long pairs_among(long long nodes) {
    return nodes * (nodes - 1) / 2;
}

// A lower bound of the ordered pairs (each unordered pair counted from both
// ends) read from the degrees alone: within one hop a node reaches its
// neighbours, within two hops also every node next to any one of them.
long long ordered_pairs_lower_bound(const std::vector<std::unordered_set<int>>& adj,
                                    int node_count, int hops) {
    auto degree = [&adj](int v) {
        const std::unordered_set<int>& neighbours = adj[v];
        return static_cast<long long>(neighbours.size() - neighbours.count(v));
    };
    long long total = 0;
    for (int v = 0; v < node_count; ++v) {
        long long reach = degree(v);
        if (hops >= 2) {
            for (int u : adj[v]) {
                if (u != v) {
                    reach = std::max(reach, degree(u));
                }
            }
        }
        total += reach;
    }
    return total;
}

// Counts the reach of every node, ReachBatch::width start nodes at a time,
// and stops once the pairs certain to exist pass the limit. After `counted`
// nodes, whose reaches add up to `ordered`, there are at least
// ordered / 2 pairs, since no pair is counted more than twice, and at least
// ordered - pairs_among(counted), since only a pair of two counted nodes is
// counted twice. Once every node is counted, ordered / 2 is the exact number.
bool counted_pairs_exceed(const std::vector<std::unordered_set<int>>& adj, int node_count,
                          int hops, long long limit) {
    std::vector<int> offsets(static_cast<std::size_t>(node_count) + 1, 0);
    std::vector<int> neighbours;
    for (int v = 0; v < node_count; ++v) {
        neighbours.insert(neighbours.end(), adj[v].begin(), adj[v].end());
        offsets[v + 1] = static_cast<int>(neighbours.size());
    }
    std::vector<int> order;
    breadth_first_order(ReachGraph{offsets.data(), neighbours.data(), nullptr}, node_count, order);
    const std::vector<char> blocked(static_cast<std::size_t>(node_count), 0);
    const ReachGraph graph{offsets.data(), neighbours.data(), blocked.data()};
    ReachBatch batch;
    batch.resize(node_count);
    int reached[ReachBatch::width];
    long long ordered = 0;
    for (int begin = 0; begin < node_count; begin += ReachBatch::width) {
        const int count = std::min(ReachBatch::width, node_count - begin);
        batch.count_each(graph, order.data() + begin, count, hops, reached);
        for (int i = 0; i < count; ++i) {
            ordered += reached[i];
        }
        if (ordered - limit > limit || ordered - pairs_among(begin + count) > limit) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool khop_pairs_exceed(const std::vector<std::unordered_set<int>>& adj, int node_count, int hops,
                       long long limit) {
    // No graph of so few nodes has more pairs than the limit, however joined.
    if (pairs_among(node_count) <= limit) {
        return false;
    }
    if (ordered_pairs_lower_bound(adj, node_count, hops) - limit > limit) {
        return true;
    }
    return counted_pairs_exceed(adj, node_count, hops, limit);
}

}  // namespace vizizi
