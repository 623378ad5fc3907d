// The three move choices against brute force: real removal and re-insertion
// on a clone, ties drawn from a copy of the graph's engine.

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/draws.h"
#include "dcnp_graph_test_support.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"

namespace vizizi {
namespace {

using testing::Snapshot;

// What a best choice returns given its candidates in scan order: a draw
// among two or more, the single one when it was strictly better than the
// start value, else -1.
int expected_choice(const std::vector<int>& candidates, bool single_counts,
                    std::mt19937& engine) {
    if (candidates.size() >= 2) {
        return candidates[random_index(engine, static_cast<int>(candidates.size()))];
    }
    return candidates.size() == 1 && single_counts ? candidates[0] : -1;
}

int brute_best_removal(const DCNP_Graph& graph, std::mt19937& engine) {
    long long best = 0;
    std::vector<int> candidates;
    for (int v = 0; v < graph.get_node_count(); ++v) {
        if (graph.is_node_removed(v)) {
            continue;
        }
        auto trial = graph.clone();
        trial->remove_node(v);
        const long long gain = graph.get_khop_total() - trial->get_khop_total();
        if (gain > best) {
            best = gain;
            candidates = {v};
        } else if (gain == best) {
            candidates.push_back(v);
        }
    }
    return expected_choice(candidates, best > 0, engine);
}

int brute_best_insertion(const DCNP_Graph& graph, std::mt19937& engine) {
    bool any = false;
    long long best = 0;
    std::vector<int> candidates;
    for (int r : graph.get_removed_nodes()) {
        auto trial = graph.clone();
        trial->add_node(r);
        const long long cost = trial->get_khop_total() - graph.get_khop_total();
        if (!any || cost < best) {
            any = true;
            best = cost;
            candidates = {r};
        } else if (cost == best) {
            candidates.push_back(r);
        }
    }
    return expected_choice(candidates, true, engine);
}

// Asks both best choices and compares them, and the engine and state
// afterwards, with brute force on the same graph.
void expect_best_choices_match(DCNP_Graph& graph) {
    const Snapshot before(graph);
    std::mt19937 engine = graph.get_engine();
    const int removal = brute_best_removal(graph, engine);
    EXPECT_EQ(graph.find_best_node_to_remove(), removal);
    EXPECT_EQ(graph.get_engine(), engine);
    const int insertion = brute_best_insertion(graph, engine);
    EXPECT_EQ(graph.find_best_node_to_add(), insertion);
    EXPECT_EQ(graph.get_engine(), engine);
    EXPECT_TRUE(Snapshot(graph) == before);
}

TEST(DcnpMoveSelection, BestChoicesMatchBruteForceOnRandomGraphs) {
    for (int distance = 1; distance <= 6; ++distance) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE("distance " + std::to_string(distance) + ", seed " +
                         std::to_string(seed));
            // Small sparse graphs tie often; the dense ones rarely.
            const int edges = seed % 2 == 0 ? 30 : 90;
            const ProblemData problem = testing::random_problem(30, edges, seed * 7 + distance);
            auto graph = problem.create_original_dcnp_graph(4, distance, static_cast<int>(seed));
            // Every other graph counts the other way than it would choose.
            if (seed > 2) {
                testing::DCNP_GraphTestPeer::count_by_matrix(*graph, !graph->counts_by_matrix());
            }
            std::mt19937 moves(seed);
            for (int round = 0; round < 8; ++round) {
                ASSERT_NO_FATAL_FAILURE(expect_best_choices_match(*graph));
                // Walk on as a local search does: remove the best, put back
                // the cheapest, with a random removal now and then.
                const int best = graph->find_best_node_to_remove();
                graph->remove_node(best >= 0 ? best : graph->random_select_node_to_remove());
                if (round % 3 == 2) {
                    graph->add_node(graph->find_best_node_to_add());
                }
                if (round == 5) {
                    graph->get_reduced_graph_by_removed_nodes({static_cast<int>(moves() % 30)});
                }
            }
        }
    }
}

ProblemData cycle_problem(int n) {
    std::vector<std::pair<int, int>> edges;
    for (int v = 0; v < n; ++v) {
        edges.emplace_back(v, (v + 1) % n);
    }
    return testing::make_problem(n, edges);
}

TEST(DcnpMoveSelection, BestChoicesMatchBruteForceOnSymmetricGraphs) {
    // Regular shapes make many nodes equally good, so a gain or cost that is
    // off for some of them changes the tied candidates and the draw.
    struct Shape {
        const char* name;
        ProblemData problem;
    };
    const std::vector<Shape> shapes = {
        {"grid 6 x 6", testing::grid_problem(6, 6)},
        {"ladder 2 x 12", testing::grid_problem(2, 12)},
        {"cycle of 20", cycle_problem(20)},
    };
    for (const Shape& shape : shapes) {
        for (int distance = 1; distance <= 6; ++distance) {
            for (const bool by_matrix : {true, false}) {
                SCOPED_TRACE(std::string(shape.name) + ", distance " + std::to_string(distance) +
                             (by_matrix ? ", by the matrix" : ", in batches"));
                auto graph = shape.problem.create_original_dcnp_graph(3, distance, distance);
                testing::DCNP_GraphTestPeer::count_by_matrix(*graph, by_matrix);
                for (int round = 0; round < 5; ++round) {
                    ASSERT_NO_FATAL_FAILURE(expect_best_choices_match(*graph));
                    graph->remove_node(graph->random_select_node_to_remove());
                }
            }
        }
    }
}

TEST(DcnpMoveSelection, BestChoicesMatchBruteForceOnBenchmarkGraphs) {
    if (const std::string missing = testing::missing_benchmarks(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    for (const char* name : {"karate.dimacs", "lesmis.dimacs", "football.dimacs"}) {
        const ProblemData problem =
            ProblemData::read_from_dimacs_edge_file(testing::benchmark_path(name));
        for (int distance : {2, 3, 5}) {
            for (const bool by_matrix : {true, false}) {
                SCOPED_TRACE(std::string(name) + ", distance " + std::to_string(distance) +
                             (by_matrix ? ", by the matrix" : ", in batches"));
                auto graph = problem.create_original_dcnp_graph(5, distance, 1);
                testing::DCNP_GraphTestPeer::count_by_matrix(*graph, by_matrix);
                for (int round = 0; round < 4; ++round) {
                    ASSERT_NO_FATAL_FAILURE(expect_best_choices_match(*graph));
                    graph->remove_node(graph->find_best_node_to_remove());
                }
            }
        }
    }
}

struct ChoiceCase {
    const char* name;
    ProblemData problem;
    int distance;
    std::unordered_set<int> removed;
    int best_removal;  // -2: drawn between tied candidates
    int best_insertion;
};

TEST(DcnpMoveSelection, SmallGraphsChooseWhatTheyShould) {
    const ProblemData star = testing::make_problem(5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
    const std::vector<ChoiceCase> cases = {
        // Gains 2, 4, 2: the centre without a draw.
        {"path, nothing removed", testing::path_problem(3), 1, {}, 1, -1},
        // 0 and 2 both gain 0 and tie; putting 1 back costs 4.
        {"path, middle removed", testing::path_problem(3), 1, {1}, -2, 1},
        {"path, middle removed, two hops", testing::path_problem(3), 2, {1}, -2, 1},
        // Putting 0 back costs 6, putting 3 back nothing.
        {"star, centre and leaf removed", star, 1, {0, 3}, -2, 3},
        // Putting 0 back costs nothing, since its only neighbour stays removed.
        {"one node left", testing::path_problem(3), 1, {0, 1}, -1, 0},
        {"every node removed", testing::path_problem(3), 2, {0, 1, 2}, -1, -2},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto graph = c.problem.create_original_dcnp_graph(1, c.distance, 5);
        graph->update_graph_by_removed_nodes(c.removed);
        const std::mt19937 engine = graph->get_engine();
        const int removal = graph->find_best_node_to_remove();
        if (c.best_removal == -2) {
            EXPECT_NE(graph->get_engine(), engine);
            EXPECT_FALSE(graph->is_node_removed(removal));
        } else {
            EXPECT_EQ(removal, c.best_removal);
            EXPECT_EQ(graph->get_engine(), engine);
        }
        const std::mt19937 engine_after_removal = graph->get_engine();
        const int insertion = graph->find_best_node_to_add();
        if (c.best_insertion == -2) {
            EXPECT_NE(graph->get_engine(), engine_after_removal);
            EXPECT_TRUE(graph->is_node_removed(insertion));
        } else {
            EXPECT_EQ(insertion, c.best_insertion);
            EXPECT_EQ(graph->get_engine(), engine_after_removal);
        }
    }
}

TEST(DcnpMoveSelection, RandomRemovalDrawsUntilItMeetsAPresentNode) {
    const ProblemData problem = testing::random_problem(20, 30, 1);
    auto graph = problem.create_original_dcnp_graph(3, 2, 4);
    graph->update_graph_by_removed_nodes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    const Snapshot before(*graph);
    std::mt19937 engine = graph->get_engine();
    for (int i = 0; i < 50; ++i) {
        int expected = -1;
        do {
            expected = random_index(engine, 20);
        } while (expected < 16);
        ASSERT_EQ(graph->random_select_node_to_remove(), expected);
    }
    EXPECT_EQ(graph->get_engine(), engine);
    EXPECT_TRUE(Snapshot(*graph) == before);
}

TEST(DcnpMoveSelection, EveryIdRemovedOrNoIdsAtAll) {
    const ProblemData problem = testing::path_problem(4);
    auto graph = problem.create_original_dcnp_graph(3, 2, 4);
    graph->update_graph_by_removed_nodes({0, 1, 2, 3});
    const std::mt19937 engine = graph->get_engine();
    EXPECT_EQ(graph->random_select_node_to_remove(), -1);
    EXPECT_EQ(graph->find_best_node_to_remove(), -1);
    EXPECT_EQ(graph->get_engine(), engine);

    // A deleted id is flagged like any other once it is removed again.
    graph->get_reduced_graph_by_removed_nodes({1});
    graph->update_graph_by_removed_nodes({0, 1, 2, 3});
    EXPECT_EQ(graph->random_select_node_to_remove(), -1);

    DCNP_Graph empty;
    EXPECT_EQ(empty.find_best_node_to_remove(), -1);
    EXPECT_EQ(empty.find_best_node_to_add(), -1);
    try {
        empty.random_select_node_to_remove();
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "max must be positive");
    }
}

TEST(DcnpMoveSelection, DeletedIdsAreStillCandidates) {
    // After deleting the middle of a path of 3 every node is isolated, so
    // all three gain 0 and tie; and the random removal may pick any of them.
    const ProblemData problem = testing::path_problem(3);
    auto graph = problem.create_original_dcnp_graph(1, 1, 6);
    graph->get_reduced_graph_by_removed_nodes({1});
    std::unordered_set<int> best_seen;
    std::unordered_set<int> random_seen;
    for (int i = 0; i < 60; ++i) {
        best_seen.insert(graph->find_best_node_to_remove());
        random_seen.insert(graph->random_select_node_to_remove());
    }
    EXPECT_EQ(best_seen, (std::unordered_set<int>{0, 1, 2}));
    EXPECT_EQ(random_seen, (std::unordered_set<int>{0, 1, 2}));
}

TEST(DcnpMoveSelection, AGraphAndItsCloneChooseAlike) {
    const ProblemData problem = testing::random_problem(25, 20, 8);  // many ties
    auto graph = problem.create_original_dcnp_graph(3, 2, 13);
    graph->update_graph_by_removed_nodes({1, 2, 3});
    auto copy = graph->clone();
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(copy->find_best_node_to_remove(), graph->find_best_node_to_remove());
        ASSERT_EQ(copy->find_best_node_to_add(), graph->find_best_node_to_add());
        ASSERT_EQ(copy->random_select_node_to_remove(), graph->random_select_node_to_remove());
    }
    // Each advanced only its own engine.
    EXPECT_EQ(copy->get_engine(), graph->get_engine());
    graph->random_select_node_to_remove();
    EXPECT_NE(copy->get_engine(), graph->get_engine());
}

}  // namespace
}  // namespace vizizi
