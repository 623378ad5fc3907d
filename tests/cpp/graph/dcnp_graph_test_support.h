#pragma once

// Graphs and an independent reference for the DCNP solution graph tests.
//
// The reference recomputes every reach list with a textbook breadth-first
// search over the neighbour sets (a distance array, a std::queue), sharing
// nothing with the graph's compressed adjacency, stamps or scratch. It
// visits neighbours in set order, which is the order the graph's lists
// follow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "support/benchmark_files.h"

namespace vizizi::testing {

// Reaches the graph's internals: the scratch of the searches, so that the
// wrap of the stamps can be met without 2^32 searches; the exact gain and
// cost of one candidate, which the best choices only compare; the way the
// reaches are counted, so that both ways meet the same cases.
class DCNP_GraphTestPeer {
public:
    // Every mark but a removed node's becomes `mark`.
    static void set_stamps(DCNP_Graph& graph, std::uint32_t stamp, std::uint32_t mark) {
        graph.visit_stamp = stamp;
        for (int v = 0; v < graph.node_count; ++v) {
            if (graph.removed_flags[v] == 0) {
                graph.visit_mark[v] = mark;
            }
        }
    }
    static std::uint32_t stamp(const DCNP_Graph& graph) { return graph.visit_stamp; }

    // Whether the graph holds an undo point.
    static bool undo_marked(const DCNP_Graph& graph) { return graph.undo->active; }

    // Counts every reach by the reach matrix, or in batches, from now on.
    // The matrix is taken only where it fits.
    static void count_by_matrix(DCNP_Graph& graph, bool by_matrix) {
        graph.by_matrix = by_matrix && ReachMatrix::fits(graph.node_count, graph.matrix_hops());
        if (!graph.by_matrix) {
            graph.reach_matrix.release();
        }
        graph.count_every_reach();
    }

    // How much khop_total falls if the present `node` is removed.
    static long long removal_gain(DCNP_Graph& graph, int node) {
        if (graph.by_matrix) {
            return graph.reach_matrix.closing_loss(graph.reach_graph(), node);
        }
        return graph.removal_gain(node, std::numeric_limits<long long>::min());
    }

    // How much khop_total rises if the removed `node` is put back.
    static long long insertion_cost(DCNP_Graph& graph, int node) {
        if (graph.by_matrix) {
            return graph.reach_matrix.opening_rise(graph.reach_graph(), node,
                                                   std::numeric_limits<long long>::max());
        }
        graph.set_removed_flag(node, false);
        const int reach_count = graph.count_khop_reach(node);
        graph.set_removed_flag(node, true);
        return graph.insertion_cost(node, reach_count, std::numeric_limits<long long>::max());
    }

    // The bounds of every removal gain that the reach matrix gives (the
    // graph must count by the matrix).
    static void removal_gain_bounds(DCNP_Graph& graph, std::vector<long long>& lower,
                                    std::vector<long long>& upper) {
        RemovalBounds bounds;
        bounds.compute(graph.reach_matrix, graph.reach_graph(), graph.node_count, StopCondition(),
                       lower, upper);
        for (int v = 0; v < graph.node_count; ++v) {
            if (graph.removed_flags[v] == 0) {
                lower[v] += 2LL * graph.khop_tree_size[v];
                upper[v] += 2LL * graph.khop_tree_size[v];
            }
        }
    }

    // The number of nodes in the reach of `node` at each depth, 1 on.
    static std::vector<int> depth_counts(const DCNP_Graph& graph, int node) {
        std::vector<int> counts;
        if (graph.by_matrix) {
            counts.resize(graph.reach_matrix.hops());
            graph.reach_matrix.depth_counts(node, graph.reach_matrix.hops(), counts.data());
        } else {
            counts = graph.khop_depth_count[node];
        }
        while (!counts.empty() && counts.back() == 0) {
            counts.pop_back();
        }
        return counts;
    }
};

// Nodes 0 to n - 1 with the given edges.
inline ProblemData make_problem(int n, const std::vector<std::pair<int, int>>& edges) {
    ProblemData problem(n);
    for (int v = 0; v < n; ++v) {
        problem.add_node(v);
    }
    for (const auto& [u, v] : edges) {
        problem.add_edge(u, v);
    }
    return problem;
}

inline ProblemData path_problem(int n) {
    std::vector<std::pair<int, int>> edges;
    for (int v = 0; v + 1 < n; ++v) {
        edges.emplace_back(v, v + 1);
    }
    return make_problem(n, edges);
}

// A grid of rows x cols nodes, each joined to the next in its row and column.
inline ProblemData grid_problem(int rows, int cols) {
    std::vector<std::pair<int, int>> edges;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int v = r * cols + c;
            if (c + 1 < cols) {
                edges.emplace_back(v, v + 1);
            }
            if (r + 1 < rows) {
                edges.emplace_back(v, v + cols);
            }
        }
    }
    return testing::make_problem(rows * cols, edges);
}

// A random graph with about `edges` edges, some of them repeated and a few
// self-loops among them.
inline ProblemData random_problem(int n, int edges, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<std::pair<int, int>> list;
    for (int e = 0; e < edges; ++e) {
        const int u = pick(engine);
        const int v = e % 17 == 0 ? u : pick(engine);
        list.emplace_back(u, v);
    }
    return make_problem(n, list);
}

inline std::string benchmark_path(const std::string& name) {
    return (test_support::benchmarks_dir() / "dcnp" / name).string();
}

// Why the tests on the benchmark graphs skip, or empty when they can run.
inline std::string missing_benchmarks() {
    const std::filesystem::path probe = benchmark_path("karate.dimacs");
    return std::filesystem::exists(probe) ? std::string() : test_support::missing_benchmarks(probe);
}

// What the graph should be: its neighbour sets (reduced along with it) and
// its removed set.
struct Reference {
    std::vector<std::unordered_set<int>> adj;
    std::unordered_set<int> removed;
    int distance = 1;

    Reference(const ProblemData& problem, int distance)
        : adj(problem.get_adj_list()), distance(distance) {
        adj.resize(static_cast<std::size_t>(problem.num_nodes()));
    }

    int node_count() const { return static_cast<int>(adj.size()); }

    void reduce(const std::unordered_set<int>& nodes) {
        removed.clear();
        for (int d : nodes) {
            for (int w : adj[d]) {
                if (w != d) {
                    adj[w].erase(d);
                }
            }
            adj[d].clear();
        }
    }

    // The nodes that v reaches, in breadth-first order, and their depths.
    std::vector<std::pair<int, int>> reach_with_depths(int v) const {
        std::vector<std::pair<int, int>> found;
        if (removed.count(v) != 0) {
            return found;
        }
        std::vector<int> dist(adj.size(), -1);
        std::queue<int> queue;
        dist[v] = 0;
        queue.push(v);
        while (!queue.empty()) {
            const int u = queue.front();
            queue.pop();
            if (dist[u] == distance) {
                continue;
            }
            for (int w : adj[u]) {
                if (dist[w] < 0 && removed.count(w) == 0) {
                    dist[w] = dist[u] + 1;
                    found.emplace_back(w, dist[w]);
                    queue.push(w);
                }
            }
        }
        return found;
    }

    std::vector<int> reach(int v) const {
        std::vector<int> nodes;
        for (const auto& [w, depth] : reach_with_depths(v)) {
            nodes.push_back(w);
        }
        return nodes;
    }

    // How many nodes of reach(v) lie at each depth, 1 on.
    std::vector<int> depth_counts(int v) const {
        std::vector<int> counts;
        for (const auto& [w, depth] : reach_with_depths(v)) {
            counts.resize(std::max<std::size_t>(counts.size(), depth));
            ++counts[depth - 1];
        }
        return counts;
    }
};

// Every reach count, depth count, the total and the objective against the
// reference, and with `with_lists` every reach list, brought up to date on
// request; the removed set and flags against its removed set.
inline void expect_matches(DCNP_Graph& graph, const Reference& ref, bool with_lists = true) {
    ASSERT_EQ(graph.get_node_count(), ref.node_count());
    EXPECT_EQ(graph.get_removed_nodes(), ref.removed);
    long long total = 0;
    for (int v = 0; v < ref.node_count(); ++v) {
        ASSERT_EQ(graph.is_node_removed(v), ref.removed.count(v) != 0) << "node " << v;
        const std::vector<int> expected = ref.reach(v);
        if (with_lists) {
            ASSERT_EQ(graph.reach_list(v), expected) << "reach list of node " << v;
        }
        ASSERT_EQ(graph.get_khop_tree_size(v), static_cast<int>(expected.size()));
        ASSERT_EQ(DCNP_GraphTestPeer::depth_counts(graph, v), ref.depth_counts(v))
            << "depth counts of node " << v;
        total += static_cast<long long>(expected.size());
    }
    EXPECT_EQ(graph.get_khop_total(), total);
    EXPECT_EQ(graph.get_objective_value(), static_cast<int>(total / 2));
    EXPECT_EQ(graph.calculate_khop_tree_size(), static_cast<int>(total / 2));
}

// The observable state of a graph, for checking that a query left it alone.
struct Snapshot {
    std::unordered_set<int> removed;
    std::vector<bool> flags;
    std::vector<std::vector<int>> lists;
    std::vector<int> sizes;
    long long total = 0;

    explicit Snapshot(DCNP_Graph& graph)
        : removed(graph.get_removed_nodes()), total(graph.get_khop_total()) {
        for (int v = 0; v < graph.get_node_count(); ++v) {
            flags.push_back(graph.is_node_removed(v));
            lists.push_back(graph.reach_list(v));
            sizes.push_back(graph.get_khop_tree_size(v));
        }
    }

    bool operator==(const Snapshot&) const = default;
};

}  // namespace vizizi::testing
