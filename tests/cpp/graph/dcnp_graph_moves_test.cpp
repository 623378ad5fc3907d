// Moves, replacement of the removed set, reduction, random completions and
// the undo point of a run of moves, checked against an independent
// recomputation of every reach, on both ways of counting the reaches.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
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

using testing::DCNP_GraphTestPeer;
using testing::expect_matches;
using testing::path_problem;
using testing::Reference;

// Both ways of counting: by the reach matrix and in batches.
constexpr bool every_counting[] = {true, false};

std::string counting_name(bool by_matrix) {
    return by_matrix ? "counted by the matrix" : "counted in batches";
}

std::unordered_set<int> random_subset(int n, int size, std::mt19937& engine) {
    std::unordered_set<int> subset;
    std::uniform_int_distribution<int> pick(0, n - 1);
    while (static_cast<int>(subset.size()) < std::min(size, n)) {
        subset.insert(pick(engine));
    }
    return subset;
}

// A long random run of moves, no-op moves, replacements, rebuilds and
// (when `reductions` is set) reductions, with the graph compared to the
// reference every `check_every` steps and at the end; the reach lists are
// asked for at every other check only, so that they are also brought up to
// date after many moves at once.
void run_random_sequence(const ProblemData& problem, int distance, int steps, int check_every,
                         bool reductions, unsigned seed, bool by_matrix) {
    SCOPED_TRACE("distance " + std::to_string(distance) + ", seed " + std::to_string(seed) + ", " +
                 counting_name(by_matrix));
    auto graph = problem.create_original_dcnp_graph(5, distance, static_cast<int>(seed));
    DCNP_GraphTestPeer::count_by_matrix(*graph, by_matrix);
    Reference ref(problem, distance);
    const int n = ref.node_count();
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::uniform_int_distribution<int> action(0, 99);
    for (int step = 1; step <= steps; ++step) {
        const int a = action(engine);
        const int v = pick(engine);
        if (a < 45) {
            graph->remove_node(v);  // also removes a removed node again
            ref.removed.insert(v);
        } else if (a < 90) {
            if (!ref.removed.empty() && a < 85) {
                // Mostly a removed node, sometimes one that is present.
                std::vector<int> removed(ref.removed.begin(), ref.removed.end());
                const int r = removed[static_cast<std::size_t>(v) % removed.size()];
                graph->add_node(r);
                ref.removed.erase(r);
            } else {
                graph->add_node(v);
                ref.removed.erase(v);
            }
        } else if (a < 95) {
            const auto nodes = random_subset(n, std::max(1, n / 8), engine);
            graph->update_graph_by_removed_nodes(nodes);
            ref.removed = nodes;
        } else if (a < 97 && reductions) {
            const auto nodes = random_subset(n, 2, engine);
            graph->get_reduced_graph_by_removed_nodes(nodes);
            ref.reduce(nodes);
        } else {
            graph->build_tree();
        }
        if (step % check_every == 0 || step == steps) {
            const bool with_lists = (step / check_every) % 2 == 0 || step == steps;
            ASSERT_NO_FATAL_FAILURE(expect_matches(*graph, ref, with_lists))
                << "after step " << step;
        }
    }
}

TEST(DcnpGraphMoves, RandomSequencesOnRandomGraphsStayExact) {
    struct Shape {
        int nodes;
        int edges;
    };
    // Sparse, medium and dense graphs, so that reaches range from a few
    // nodes to most of the graph, and hop limits past every path.
    for (const Shape shape : {Shape{30, 30}, Shape{60, 120}, Shape{50, 400}}) {
        for (int distance = 1; distance <= 8; ++distance) {
            const unsigned seed = static_cast<unsigned>(shape.nodes * 10 + distance);
            const ProblemData problem = testing::random_problem(shape.nodes, shape.edges, seed);
            for (const bool by_matrix : every_counting) {
                run_random_sequence(problem, distance, 250, 1, true, seed, by_matrix);
            }
        }
    }
}

TEST(DcnpGraphMoves, RandomSequencesOnBenchmarkGraphsStayExact) {
    if (const std::string missing = testing::missing_benchmarks(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    for (const char* name : {"karate.dimacs", "jazz.dimacs", "USAir.dimacs"}) {
        SCOPED_TRACE(name);
        const ProblemData problem =
            ProblemData::read_from_dimacs_edge_file(testing::benchmark_path(name));
        for (int distance = 1; distance <= 5; ++distance) {
            for (const bool by_matrix : every_counting) {
                run_random_sequence(problem, distance, 120, 40, false, 17u + distance, by_matrix);
            }
        }
    }
}

TEST(DcnpGraphMoves, RepeatedMovesChangeNothing) {
    const ProblemData problem = testing::random_problem(40, 90, 3);
    auto graph = problem.create_original_dcnp_graph(3, 2, 0);
    graph->remove_node(5);
    const testing::Snapshot removed_once(*graph);
    graph->remove_node(5);
    EXPECT_TRUE(testing::Snapshot(*graph) == removed_once);

    graph->add_node(5);
    const testing::Snapshot back(*graph);
    graph->add_node(5);
    graph->add_node(9);  // never removed
    EXPECT_TRUE(testing::Snapshot(*graph) == back);
    expect_matches(*graph, Reference(problem, 2));
}

TEST(DcnpGraphMoves, UpdateReplacesTheRemovedSetOnly) {
    const ProblemData problem = testing::random_problem(30, 60, 4);
    auto graph = problem.create_original_dcnp_graph(3, 2, 8);
    const int full = graph->get_objective_value();
    graph->remove_node(1);
    graph->remove_node(2);
    const std::mt19937 engine = graph->get_engine();

    graph->update_graph_by_removed_nodes({7, 8, 9, 10, 11});  // more than the budget
    Reference ref(problem, 2);
    ref.removed = {7, 8, 9, 10, 11};
    expect_matches(*graph, ref);
    EXPECT_EQ(graph->get_budget(), 3);
    EXPECT_EQ(graph->get_engine(), engine);

    // The graph's own set, passed back in, keeps it as it is.
    graph->update_graph_by_removed_nodes(graph->get_removed_nodes());
    expect_matches(*graph, ref);

    graph->update_graph_by_removed_nodes({});
    EXPECT_EQ(graph->get_objective_value(), full);
}

TEST(DcnpGraphMoves, ReductionDeletesNodesButKeepsTheirIds) {
    const ProblemData problem = path_problem(4);
    auto graph = problem.create_original_dcnp_graph(3, 2, 0);
    graph->get_reduced_graph_by_removed_nodes({1});
    EXPECT_EQ(graph->get_budget(), 2);
    EXPECT_EQ(graph->get_num_nodes(), 4);
    EXPECT_FALSE(graph->is_node_removed(1));
    EXPECT_TRUE(graph->reach_list(1).empty());
    EXPECT_TRUE(graph->reach_list(0).empty());
    EXPECT_EQ(graph->get_objective_value(), 1);

    // A deleted node stays deleted whether it is removed or put back.
    graph->remove_node(1);
    graph->add_node(1);
    EXPECT_EQ(graph->get_objective_value(), 1);
    // The deleted id is no longer drawn by a random completion.
    EXPECT_EQ(graph->get_random_partial_graph(3, 5)->get_removed_nodes(),
              (std::unordered_set<int>{0, 2, 3}));
}

TEST(DcnpGraphMoves, ReductionByTheOwnRemovedSetDeletesNothing) {
    const ProblemData problem = testing::random_problem(30, 60, 6);
    auto graph = problem.create_original_dcnp_graph(4, 3, 0);
    graph->remove_node(3);
    graph->remove_node(12);
    graph->get_reduced_graph_by_removed_nodes(graph->get_removed_nodes());
    EXPECT_EQ(graph->get_budget(), 4);
    expect_matches(*graph, Reference(problem, 3));
}

TEST(DcnpGraphMoves, ReductionRefusesABudgetBelowTheSmallestIntAndChangesNothing) {
    constexpr int smallest = std::numeric_limits<int>::min();
    const ProblemData problem = path_problem(4);
    struct Case {
        int budget;
        std::unordered_set<int> deleted;
    };
    for (const Case& c : {Case{smallest, {1}}, Case{smallest + 1, {1, 2}}}) {
        auto graph = problem.create_original_dcnp_graph(c.budget, 2, 0);
        graph->remove_node(3);
        const testing::Snapshot before(*graph);
        EXPECT_THROW(graph->get_reduced_graph_by_removed_nodes(c.deleted), std::overflow_error);
        EXPECT_EQ(graph->get_budget(), c.budget);
        EXPECT_TRUE(testing::Snapshot(*graph) == before);
    }

    // Down to the smallest int itself is a budget like any other.
    auto graph = problem.create_original_dcnp_graph(smallest + 1, 2, 0);
    graph->get_reduced_graph_by_removed_nodes({1});
    EXPECT_EQ(graph->get_budget(), smallest);
    EXPECT_EQ(graph->get_objective_value(), 1);
    EXPECT_TRUE(graph->get_random_feasible_graph(3)->get_removed_nodes().empty());
}

TEST(DcnpGraphMoves, ReductionOfASelfLoopedNodeDropsAllItsEdges) {
    const ProblemData problem = testing::make_problem(4, {{0, 0}, {0, 1}, {0, 2}, {2, 3}});
    auto graph = problem.create_original_dcnp_graph(2, 2, 0);
    graph->get_reduced_graph_by_removed_nodes({0});
    Reference ref(problem, 2);
    ref.reduce({0});
    expect_matches(*graph, ref);
    EXPECT_EQ(graph->get_objective_value(), 1);
}

// The removed set that a completion should draw: a partial Fisher-Yates
// shuffle of the node set in its iteration order, inserted in draw order.
std::unordered_set<int> expected_draw(const std::unordered_set<int>& nodes, int count, int seed) {
    std::vector<int> ids(nodes.begin(), nodes.end());
    const int n = static_cast<int>(ids.size());
    std::mt19937 engine;
    seed_engine(engine, seed);
    std::unordered_set<int> drawn;
    for (int l = 0; l < std::min(n, count); ++l) {
        std::swap(ids[l], ids[l + random_index(engine, n - l)]);
        drawn.insert(ids[l]);
    }
    return drawn;
}

std::vector<int> in_iteration_order(const std::unordered_set<int>& set) {
    return {set.begin(), set.end()};
}

TEST(DcnpGraphMoves, RandomCompletionsDrawAPartialShuffle) {
    const ProblemData problem = testing::random_problem(50, 100, 12);
    auto graph = problem.create_original_dcnp_graph(6, 2, 99);
    graph->remove_node(0);  // not carried over
    const testing::Snapshot before(*graph);
    const std::mt19937 engine_before = graph->get_engine();

    struct Draw {
        int count;  // -1: the feasible completion
        int seed;
    };
    for (const Draw draw : {Draw{-1, 1}, Draw{-1, -7}, Draw{4, 1}, Draw{0, 3}, Draw{-2, 3},
                            Draw{50, 4}, Draw{80, 4}}) {
        SCOPED_TRACE("count " + std::to_string(draw.count) + ", seed " +
                     std::to_string(draw.seed));
        const auto copy = draw.count == -1 ? graph->get_random_feasible_graph(draw.seed)
                                           : graph->get_random_partial_graph(draw.count, draw.seed);
        const int count = draw.count == -1 ? 6 : draw.count;
        const auto expected = expected_draw(problem.get_nodes_set(), count, draw.seed);
        EXPECT_EQ(in_iteration_order(copy->get_removed_nodes()), in_iteration_order(expected));
        Reference ref(problem, 2);
        ref.removed = expected;
        expect_matches(*copy, ref);
        EXPECT_EQ(copy->get_budget(), 6);
        EXPECT_EQ(copy->get_engine(), engine_before);
        if (count >= 50) {
            EXPECT_EQ(copy->get_objective_value(), 0);
        }
    }
    EXPECT_TRUE(testing::Snapshot(*graph) == before);
    EXPECT_EQ(graph->get_engine(), engine_before);

    // A copy draws the same set with the same seed.
    EXPECT_EQ(in_iteration_order(graph->clone()->get_random_feasible_graph(1)->get_removed_nodes()),
              in_iteration_order(graph->get_random_feasible_graph(1)->get_removed_nodes()));
}

TEST(DcnpGraphMoves, FeasibleCompletionFollowsTheReducedBudget) {
    const ProblemData problem = testing::random_problem(20, 40, 2);
    auto graph = problem.create_original_dcnp_graph(5, 2, 0);
    graph->get_reduced_graph_by_removed_nodes({3, 4});
    const auto copy = graph->get_random_feasible_graph(8);
    EXPECT_EQ(copy->get_removed_nodes().size(), 3u);
    for (int d : {3, 4}) {
        EXPECT_FALSE(copy->is_node_removed(d));
    }
}

TEST(DcnpGraphMoves, ReachListsComeUpToDateOnRequestAndCopiesLeaveThemOut) {
    const ProblemData problem = testing::random_problem(40, 90, 3);
    for (int distance = 1; distance <= 4; ++distance) {
        SCOPED_TRACE("distance " + std::to_string(distance));
        auto graph = problem.create_original_dcnp_graph(3, distance, 0);
        Reference ref(problem, distance);
        ASSERT_NO_FATAL_FAILURE(expect_matches(*graph, ref));
        // Lists asked for before a run of moves are brought up to date
        // after it, each by a search of its own.
        for (int node : {7, 12, 30, 2, 5}) {
            graph->remove_node(node);
            ref.removed.insert(node);
        }
        graph->add_node(12);
        ref.removed.erase(12);
        auto copy = graph->clone();
        ASSERT_NO_FATAL_FAILURE(expect_matches(*graph, ref));
        // A copy starts without lists and builds its own.
        ASSERT_NO_FATAL_FAILURE(expect_matches(*copy, ref));
        graph->update_graph_by_removed_nodes({1, 2});
        graph->get_reduced_graph_by_removed_nodes({3});
        ref.reduce({3});
        ASSERT_NO_FATAL_FAILURE(expect_matches(*graph, ref));
    }
}

// A run of moves after an undo point, undone: the removed set in its own
// iteration order, every count, the ages set since and the engine are as
// they were, so that the graph then makes exactly the choices it would have
// made at the mark; without a mark (a copy carries none), undoing changes
// nothing.
TEST(DcnpGraphMoves, UndoToTheMarkPutsBackEverythingTheChoicesRead) {
    const ProblemData problem = testing::random_problem(60, 200, 21);
    for (const bool by_matrix : every_counting) {
        for (int distance = 2; distance <= 5; ++distance) {
            SCOPED_TRACE(counting_name(by_matrix) + ", distance " + std::to_string(distance));
            auto graph = problem.create_original_dcnp_graph(6, distance, 4);
            DCNP_GraphTestPeer::count_by_matrix(*graph, by_matrix);
            graph->update_graph_by_removed_nodes({3, 9, 14, 27, 40, 51});
            graph->set_node_age(20, 5);
            auto twin = graph->clone();
            Reference ref(problem, distance);
            ref.removed = graph->get_removed_nodes();

            graph->undo_to_mark();  // no mark: nothing happens
            graph->mark_undo_point();
            for (int step = 0; step < 4; ++step) {
                const int removal = graph->find_best_node_to_remove();
                graph->remove_node(removal);
                graph->set_node_age(removal, 7);
                graph->set_node_age(20, 8 + step);
                graph->remove_node(graph->random_select_node_to_remove());
            }
            graph->add_node(graph->find_best_node_to_add());
            {
                auto copy = graph->clone();  // a copy carries no mark
                const testing::Snapshot moved(*copy);
                copy->undo_to_mark();
                ASSERT_TRUE(testing::Snapshot(*copy) == moved);
            }
            graph->undo_to_mark();

            ASSERT_NO_FATAL_FAILURE(expect_matches(*graph, ref));
            EXPECT_EQ(in_iteration_order(graph->get_removed_nodes()),
                      in_iteration_order(twin->get_removed_nodes()));
            EXPECT_EQ(graph->get_engine(), twin->get_engine());
            for (int step = 0; step < 6; ++step) {
                ASSERT_EQ(graph->find_best_node_to_remove(), twin->find_best_node_to_remove());
                ASSERT_EQ(graph->find_best_node_to_add(), twin->find_best_node_to_add());
                const int node = twin->random_select_node_to_remove();
                ASSERT_EQ(graph->random_select_node_to_remove(), node);
                graph->remove_node(node);
                twin->remove_node(node);
            }
            // The mark is gone after an undo: a second one changes nothing.
            const testing::Snapshot after(*graph);
            graph->undo_to_mark();
            EXPECT_TRUE(testing::Snapshot(*graph) == after);
        }
    }
}

}  // namespace
}  // namespace vizizi
