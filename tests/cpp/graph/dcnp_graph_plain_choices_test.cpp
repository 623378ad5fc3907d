// The graph's gains, costs and best choices against the plain evaluator,
// which counts every reach from scratch: equal values for every candidate,
// the same choices and the same engine states, over many random graphs, hop
// limits 1 to 8 and beyond every path, removed sets, moves, reductions and
// tie-rich shapes, with the reaches counted by the reach matrix and in
// batches. The graph's batched searches, bounds and early stops must change
// nothing.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dcnp_graph_test_support.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "graph/reach_batch.h"
#include "support/dcnp_plain_choices.h"

namespace vizizi {
namespace {

using testing::DCNP_GraphTestPeer;
using testing::PlainDcnpChoices;
using testing::Reference;

// Every gain and cost, both best choices and the engine afterwards, and the
// reach counts (and, with `with_lists`, the reach lists), against the plain
// evaluator on the reference's neighbour sets. Where the graph counts by the
// reach matrix, the bounds of every gain must hold the gain.
void expect_same_as_plain(DCNP_Graph& graph, const Reference& ref, bool with_lists = true) {
    ASSERT_NO_FATAL_FAILURE(testing::expect_matches(graph, ref, with_lists));
    PlainDcnpChoices plain(ref.adj, graph.get_removed_nodes(), ref.distance);
    std::vector<long long> lower;
    std::vector<long long> upper;
    if (graph.counts_by_matrix()) {
        DCNP_GraphTestPeer::removal_gain_bounds(graph, lower, upper);
    }
    for (int v = 0; v < graph.get_node_count(); ++v) {
        if (graph.is_node_removed(v)) {
            ASSERT_EQ(DCNP_GraphTestPeer::insertion_cost(graph, v), plain.insertion_cost(v))
                << "cost of putting back " << v;
        } else {
            const long long gain = plain.removal_gain(v);
            ASSERT_EQ(DCNP_GraphTestPeer::removal_gain(graph, v), gain) << "gain of removing " << v;
            if (graph.counts_by_matrix()) {
                ASSERT_LE(lower[v], gain) << "lower bound of the gain of " << v;
                ASSERT_GE(upper[v], gain) << "upper bound of the gain of " << v;
            }
        }
    }
    std::mt19937 engine = graph.get_engine();
    const int removal = plain.best_removal(engine);
    ASSERT_EQ(graph.find_best_node_to_remove(), removal);
    ASSERT_EQ(graph.get_engine(), engine);
    const int insertion = plain.best_insertion(graph.get_removed_nodes(), engine);
    ASSERT_EQ(graph.find_best_node_to_add(), insertion);
    ASSERT_EQ(graph.get_engine(), engine);
    // The choices leave the graph as it was.
    ASSERT_NO_FATAL_FAILURE(testing::expect_matches(graph, ref, with_lists));
}

// How a walk counts the reaches and whether it asks for the reach lists
// along the way (a local search never does; a test or a caller may).
struct WalkMode {
    bool by_matrix;
    bool with_lists;
};
constexpr WalkMode every_walk_mode[] = {{true, true}, {true, false}, {false, true}, {false, false}};

// A walk of the kind the local search makes: best and random removals, best
// re-insertions, a fresh removed set, and a reduction half way. The lists,
// if not asked for on the way, are checked at the end.
void walk_and_compare(const ProblemData& problem, int distance, unsigned seed,
                      WalkMode mode = {true, true}) {
    SCOPED_TRACE(std::string(mode.by_matrix ? "by the matrix" : "in batches") +
                 (mode.with_lists ? ", with lists" : ", lists at the end"));
    auto graph = problem.create_original_dcnp_graph(3, distance, static_cast<int>(seed));
    DCNP_GraphTestPeer::count_by_matrix(*graph, mode.by_matrix);
    Reference ref(problem, distance);
    std::mt19937 walk(seed);
    const int n = graph->get_node_count();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(expect_same_as_plain(*graph, ref, mode.with_lists));
        if (round == 3) {
            std::unordered_set<int> removed;
            for (int i = 0; i < n / 4; ++i) {
                removed.insert(static_cast<int>(walk() % static_cast<unsigned>(n)));
            }
            graph->update_graph_by_removed_nodes(removed);
            ref.removed = removed;
        } else if (round == 6) {
            const std::unordered_set<int> deleted = {static_cast<int>(walk() % n),
                                                     static_cast<int>(walk() % n)};
            graph->get_reduced_graph_by_removed_nodes(deleted);
            ref.reduce(deleted);
        } else if (round % 3 == 2 && !graph->get_removed_nodes().empty()) {
            const int node = graph->find_best_node_to_add();
            graph->add_node(node);
            ref.removed.erase(node);
        } else {
            int node = walk() % 2 == 0 ? graph->find_best_node_to_remove() : -1;
            if (node < 0) {
                node = graph->random_select_node_to_remove();
            }
            if (node < 0) {
                continue;
            }
            graph->remove_node(node);
            ref.removed.insert(node);
        }
    }
    ASSERT_NO_FATAL_FAILURE(testing::expect_matches(*graph, ref));
}

TEST(DcnpPlainChoices, RandomGraphsAtEveryHopLimit) {
    struct Size {
        int nodes;
        int edges;
    };
    // Sparse graphs tie often and have long paths; dense ones have wide
    // balls whose searches share most of their work.
    const std::vector<Size> sizes = {{12, 14}, {30, 40}, {30, 150}, {60, 90}, {45, 400}};
    for (int distance = 1; distance <= 8; ++distance) {
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            const unsigned seed = static_cast<unsigned>(distance * 31 + s);
            SCOPED_TRACE("distance " + std::to_string(distance) + ", " +
                         std::to_string(sizes[s].nodes) + " nodes, " +
                         std::to_string(sizes[s].edges) + " edges");
            const ProblemData problem =
                testing::random_problem(sizes[s].nodes, sizes[s].edges, seed);
            for (const WalkMode mode : every_walk_mode) {
                ASSERT_NO_FATAL_FAILURE(walk_and_compare(problem, distance, seed, mode));
            }
        }
    }
}

// Every node of one side joined to every node of the other.
ProblemData complete_bipartite_problem(int left, int right) {
    std::vector<std::pair<int, int>> edges;
    for (int a = 0; a < left; ++a) {
        for (int b = 0; b < right; ++b) {
            edges.emplace_back(a, left + b);
        }
    }
    return testing::make_problem(left + right, edges);
}

TEST(DcnpPlainChoices, AHopLimitBeyondEveryPath) {
    // Every connected pair counts; nothing may be sized by the hop limit.
    const ProblemData problem = testing::random_problem(40, 45, 17);
    for (const WalkMode mode : every_walk_mode) {
        ASSERT_NO_FATAL_FAILURE(walk_and_compare(problem, 1000000000, 17, mode));
    }
}

TEST(DcnpPlainChoices, TieRichShapes) {
    // Many nodes are equally good here, so a gain or cost that is off for a
    // few of them changes the tied candidates and the draw.
    struct Shape {
        const char* name;
        ProblemData problem;
    };
    const std::vector<Shape> shapes = {
        {"grid 5 x 7", testing::grid_problem(5, 7)},
        {"path of 25", testing::path_problem(25)},
        {"complete bipartite 4 x 9", complete_bipartite_problem(4, 9)},
    };
    for (const Shape& shape : shapes) {
        for (int distance = 1; distance <= 7; ++distance) {
            SCOPED_TRACE(std::string(shape.name) + ", distance " + std::to_string(distance));
            for (const WalkMode mode : every_walk_mode) {
                ASSERT_NO_FATAL_FAILURE(walk_and_compare(shape.problem, distance,
                                                         static_cast<unsigned>(distance), mode));
            }
        }
    }
}

TEST(DcnpPlainChoices, MoreCandidatesThanOneBatch) {
    // A hub with a wide ball, dense enough for the re-insertion to count
    // its candidates' reaches first: the searches run in several batches.
    const int n = 3 * ReachBatch::width + 10;
    std::vector<std::pair<int, int>> edges;
    for (int v = 1; v < n; ++v) {
        edges.emplace_back(0, v);
        edges.emplace_back(v, 1 + v % (n - 1));
        edges.emplace_back(v, 1 + (v * 7) % (n - 1));
        if (v % 5 == 0) {
            edges.emplace_back(v, 1 + (v * 13) % (n - 1));
        }
    }
    const ProblemData problem = testing::make_problem(n, edges);
    for (int distance = 2; distance <= 5; ++distance) {
        for (const bool by_matrix : {true, false}) {
            SCOPED_TRACE("distance " + std::to_string(distance) +
                         (by_matrix ? ", by the matrix" : ", in batches"));
            auto graph = problem.create_original_dcnp_graph(5, distance, 3);
            DCNP_GraphTestPeer::count_by_matrix(*graph, by_matrix);
            Reference ref(problem, distance);
            std::unordered_set<int> removed;
            for (int v = 2; v < n; v += 3) {
                removed.insert(v);  // more removed nodes than one batch
            }
            graph->update_graph_by_removed_nodes(removed);
            ref.removed = removed;
            ASSERT_NO_FATAL_FAILURE(expect_same_as_plain(*graph, ref));
        }
    }
}

TEST(DcnpPlainChoices, BatchedCountsMatchSingleSearches) {
    const ProblemData problem = testing::random_problem(90, 160, 4);
    Reference ref(problem, 3);
    for (int v = 0; v < 90; v += 4) {
        ref.removed.insert(v);
    }
    std::vector<int> offsets = {0};
    std::vector<int> neighbours;
    std::vector<char> blocked(90, 0);
    ReachBatch batch;
    batch.resize(90);
    for (int v = 0; v < 90; ++v) {
        neighbours.insert(neighbours.end(), ref.adj[v].begin(), ref.adj[v].end());
        offsets.push_back(static_cast<int>(neighbours.size()));
        if (ref.removed.count(v) != 0) {
            blocked[v] = 1;
            batch.block(v);
        }
    }
    const ReachGraph graph{offsets.data(), neighbours.data(), blocked.data()};
    // Sources of every kind, blocked ones included: a search that starts at a
    // blocked node still leaves it, and no other search enters it.
    std::vector<int> sources;
    for (int v = 0; v < 90; v += 2) {
        sources.push_back(v);
    }
    for (int hops = 0; hops <= 5; ++hops) {
        ref.distance = hops;
        std::vector<int> reached(sources.size());
        batch.count_each(graph, sources.data(), static_cast<int>(sources.size()), hops,
                         reached.data());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            Reference alone = ref;
            alone.removed.erase(sources[i]);
            ASSERT_EQ(reached[i], static_cast<int>(alone.reach(sources[i]).size()))
                << "source " << sources[i] << ", " << hops << " hops";
        }
    }
}

}  // namespace
}  // namespace vizizi
