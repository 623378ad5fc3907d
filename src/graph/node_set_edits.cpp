/*
 * Helpers that share no state: a seeded draw of node ids, node deletion from a set and its
 * adjacency, and budget arithmetic. Calling reduced_budget before delete_nodes lets a failing
 * reduction leave the graph untouched.
 */
#include "graph/node_set_edits.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>

#include "common/draws.h"

namespace vizizi {

std::unordered_set<int> draw_random_subset(const std::unordered_set<int>& nodes, int count,
                                           int seed) {
    std::mt19937 engine;
    seed_engine(engine, seed);
    std::vector<int> ids(nodes.begin(), nodes.end());
    const int n = static_cast<int>(ids.size());
    const int k = std::min(count, n);
    std::unordered_set<int> drawn;
    for (int l = 0; l < k; ++l) {
        const int j = random_index(engine, n - l);
        // Slots below l hold the ids already drawn, so each draw picks from the n - l still left.
        // For example, with n = 5 the first draw swaps one of slots 0 to 4 into slot 0.
        std::swap(ids[l], ids[l + j]);
        drawn.insert(ids[l]);
    }
    return drawn;
}

void delete_nodes(const std::unordered_set<int>& deleted, std::unordered_set<int>& nodes,
                  std::vector<std::unordered_set<int>>& adj_list) {
    for (int x : deleted) {
        nodes.erase(x);
        for (int y : adj_list[x]) {
            // A self-loop is skipped so that adj_list[x] is not erased from while it is being
            // iterated; it is emptied once the loop ends.
            if (y != x) {
                adj_list[y].erase(x);
            }
        }
        adj_list[x].clear();
    }
}

int reduced_budget(int budget, std::size_t deleted) {
    // In 64 bits, where the difference cannot wrap round.
    const std::int64_t lowered =
        static_cast<std::int64_t>(budget) - static_cast<std::int64_t>(deleted);
    // For example, a budget of -2147483648 with one deletion gives -2147483649, so this throws.
    if (lowered < std::numeric_limits<int>::min()) {
        throw std::overflow_error("budget cannot fall below -2147483648");
    }
    return static_cast<int>(lowered);
}

}  // namespace vizizi
