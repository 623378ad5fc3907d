#pragma once

// The gains, costs and best choices of the DCNP local search computed the
// plain way: straight from their definitions, with a textbook breadth-first
// count (a distance array and a std::queue) for every reach, and nothing
// shared with the solution graph's reach lists, stamps or bounds. Tests and
// benchmarks run it beside the graph's own choices, which must agree with it
// on every value, choice and draw.
//
//   gain(v) = |reach(v)| + sum over u in reach(v) of
//             (|reach(u)| - |reach(u) while v is removed|)
//   cost(r) = |reach(r) while r is back| + sum over u in that reach of
//             (|reach(u) while r is back| - |reach(u)|)

#include <queue>
#include <random>
#include <unordered_set>
#include <vector>

#include "common/draws.h"

namespace vizizi::testing {

class PlainDcnpChoices {
public:
    // `adj` holds the neighbour sets as the graph holds them (reduced along
    // with it); `removed` the removed ids.
    PlainDcnpChoices(const std::vector<std::unordered_set<int>>& adj,
                     const std::unordered_set<int>& removed, int distance)
        : adj_(adj.size()), removed_(adj.size(), 0), distance_(distance) {
        for (std::size_t v = 0; v < adj.size(); ++v) {
            adj_[v].assign(adj[v].begin(), adj[v].end());
        }
        for (int r : removed) {
            removed_[r] = 1;
        }
    }

    int node_count() const { return static_cast<int>(adj_.size()); }

    // The nodes that v reaches within the hop limit through nodes that are
    // not removed; empty for a removed v.
    std::vector<int> reach(int v) const {
        std::vector<int> found;
        if (removed_[v] != 0) {
            return found;
        }
        std::vector<int> dist(adj_.size(), -1);
        std::queue<int> queue;
        dist[v] = 0;
        queue.push(v);
        while (!queue.empty()) {
            const int u = queue.front();
            queue.pop();
            if (dist[u] == distance_) {
                continue;
            }
            for (int w : adj_[u]) {
                if (dist[w] < 0 && removed_[w] == 0) {
                    dist[w] = dist[u] + 1;
                    found.push_back(w);
                    queue.push(w);
                }
            }
        }
        return found;
    }

    long long reach_count(int v) const { return static_cast<long long>(reach(v).size()); }

    // How much the doubled pair count falls if the present node v is removed.
    long long removal_gain(int v) {
        const std::vector<int> around = reach(v);
        std::vector<long long> before;
        for (int u : around) {
            before.push_back(reach_count(u));
        }
        removed_[v] = 1;
        long long gain = static_cast<long long>(around.size());
        for (std::size_t i = 0; i < around.size(); ++i) {
            gain += before[i] - reach_count(around[i]);
        }
        removed_[v] = 0;
        return gain;
    }

    // How much the doubled pair count rises if the removed node r comes back.
    long long insertion_cost(int r) {
        removed_[r] = 0;
        const std::vector<int> around = reach(r);
        std::vector<long long> after;
        for (int u : around) {
            after.push_back(reach_count(u));
        }
        removed_[r] = 1;
        long long cost = static_cast<long long>(around.size());
        for (std::size_t i = 0; i < around.size(); ++i) {
            cost += after[i] - reach_count(around[i]);
        }
        return cost;
    }

    // The best removal: ids in increasing order, the largest positive gain,
    // ties drawn from `engine`; a lone candidate of gain 0 gives -1.
    int best_removal(std::mt19937& engine) {
        long long best = 0;
        int result = -1;
        std::vector<int> candidates;
        for (int v = 0; v < node_count(); ++v) {
            if (removed_[v] != 0) {
                continue;
            }
            const long long gain = removal_gain(v);
            if (gain > best) {
                best = gain;
                result = v;
                candidates = {v};
            } else if (gain == best) {
                candidates.push_back(v);
            }
        }
        if (candidates.size() >= 2) {
            return candidates[random_index(engine, static_cast<int>(candidates.size()))];
        }
        return result;
    }

    // The best re-insertion: `removed_order` is the graph's removed set,
    // scanned in its own iteration order; the smallest cost, ties drawn from
    // `engine`.
    int best_insertion(const std::unordered_set<int>& removed_order, std::mt19937& engine) {
        bool any = false;
        long long best = 0;
        int result = -1;
        std::vector<int> candidates;
        for (int r : removed_order) {
            const long long cost = insertion_cost(r);
            if (!any || cost < best) {
                any = true;
                best = cost;
                result = r;
                candidates = {r};
            } else if (cost == best) {
                candidates.push_back(r);
            }
        }
        if (candidates.size() >= 2) {
            return candidates[random_index(engine, static_cast<int>(candidates.size()))];
        }
        return result;
    }

private:
    std::vector<std::vector<int>> adj_;
    std::vector<char> removed_;
    int distance_;
};

}  // namespace vizizi::testing
