// The DCNP factory's pair limit: the count is exact at every limit, on
// graphs where the pairs certain to exist along the way stay below it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dcnp_graph_test_support.h"
#include "graph/dcnp_pair_limit.h"
#include "graph/problem_data.h"

namespace vizizi {
namespace {

using testing::make_problem;
using testing::Reference;

// `isolated` nodes without edges first, then `hubs` hubs joined pairwise,
// each with `leaves` leaves of its own: within three hops every two nodes
// of the hubs' component are joined, and only their pairs count.
ProblemData hubs_after_isolated_nodes(int isolated, int hubs, int leaves) {
    std::vector<std::pair<int, int>> edges;
    for (int h = 0; h < hubs; ++h) {
        for (int g = h + 1; g < hubs; ++g) {
            edges.emplace_back(isolated + h, isolated + g);
        }
    }
    int leaf = isolated + hubs;
    for (int h = 0; h < hubs; ++h) {
        for (int l = 0; l < leaves; ++l) {
            edges.emplace_back(isolated + h, leaf++);
        }
    }
    return make_problem(leaf, edges);
}

long long reference_pairs(const ProblemData& problem, int hops) {
    const Reference reference(problem, hops);
    long long ordered = 0;
    for (int v = 0; v < reference.node_count(); ++v) {
        ordered += static_cast<long long>(reference.reach(v).size());
    }
    return ordered / 2;
}

struct PairCase {
    std::string name;
    ProblemData problem;
    int hops;
};

TEST(DcnpPairLimit, ExactAtEveryLimit) {
    const std::vector<PairCase> cases = {
        // Isolated nodes first keep the pairs certain along the way low
        // until the very end: only the full count passes the limit.
        {"isolated nodes, then hubs with leaves, 3 hops", hubs_after_isolated_nodes(200, 9, 30), 3},
        {"the same, 2 hops", hubs_after_isolated_nodes(200, 9, 30), 2},
        {"the same, 9 hops", hubs_after_isolated_nodes(200, 9, 30), 9},
        {"hubs with leaves, then nothing, 3 hops", hubs_after_isolated_nodes(0, 6, 50), 3},
        {"random graph with self-loops and repeated edges, 2 hops",
         testing::random_problem(300, 450, 11), 2},
        {"random graph with self-loops and repeated edges, 4 hops",
         testing::random_problem(300, 450, 11), 4},
        {"path, 1 hop", testing::path_problem(200), 1},
        {"path, hops beyond its length", testing::path_problem(150), 400},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::unordered_set<int>>& adj = c.problem.get_adj_list();
        const int n = c.problem.num_nodes();
        const long long pairs = reference_pairs(c.problem, c.hops);
        ASSERT_GT(pairs, 0);
        EXPECT_FALSE(khop_pairs_exceed(adj, n, c.hops, pairs));
        EXPECT_TRUE(khop_pairs_exceed(adj, n, c.hops, pairs - 1));
        EXPECT_FALSE(khop_pairs_exceed(adj, n, c.hops, pairs + 1));
        EXPECT_TRUE(khop_pairs_exceed(adj, n, c.hops, pairs / 3));
    }
}

TEST(DcnpPairLimit, GraphsWithoutPairsNeverExceed) {
    const ProblemData empty = make_problem(0, {});
    EXPECT_FALSE(khop_pairs_exceed(empty.get_adj_list(), 0, 3, 0));
    // Self-loops join no pair.
    const ProblemData loops = make_problem(100, {{0, 0}, {5, 5}, {99, 99}});
    EXPECT_FALSE(khop_pairs_exceed(loops.get_adj_list(), 100, 3, 0));
}

}  // namespace
}  // namespace vizizi
