// The move choices of the CNP solution graph: results, and the exact number
// and order of the draws they take from the graph's engine. Each check
// replays the expected draws on a copy of the engine and then compares both
// the choice and the engine state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/problem_data.h"
#include "support/benchmark_files.h"
#include "cnp_graph_test_support.h"
#include "common/draws.h"

namespace vizizi {
namespace {

using cnp_test::ordered_set;
using cnp_test::random_data;


// A graph whose slots have the given sizes, in this order (each slot a path),
// plus `removed` isolated nodes that are removed.
std::unique_ptr<CNP_Graph> graph_with_slots(const std::vector<int>& sizes, int seed,
                                            int removed = 0) {
    const int slotted = std::accumulate(sizes.begin(), sizes.end(), 0);
    const int n = slotted + removed;
    ProblemData data(n);
    for (int v = 0; v < n; ++v) {
        data.add_node(v);
    }
    // Slots are numbered by the node-set scan, so the groups follow it.
    const std::vector<int> scan(data.get_nodes_set().begin(), data.get_nodes_set().end());
    std::unordered_set<int> removed_nodes;
    std::size_t next = 0;
    for (int size : sizes) {
        for (int i = 1; i < size; ++i) {
            data.add_edge(scan[next + i - 1], scan[next + i]);
        }
        next += static_cast<std::size_t>(size);
    }
    for (; next < scan.size(); ++next) {
        removed_nodes.insert(scan[next]);
    }
    auto graph = data.create_original_graph(0, seed);
    graph->update_graph_by_removed_nodes(removed_nodes);
    std::vector<int> actual;
    for (const auto& slot : graph->get_components()) {
        actual.push_back(static_cast<int>(slot.size()));
    }
    EXPECT_EQ(actual, sizes) << "fixture slot sizes";
    return graph;
}

// Engines are compared without printing their 624 words of state.
::testing::AssertionResult same_engine(const CNP_Graph& graph, const std::mt19937& expected) {
    if (graph.get_engine() == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the graph's engine made other draws";
}

std::vector<int> range(int begin, int end) {
    std::vector<int> values(static_cast<std::size_t>(end - begin));
    std::iota(values.begin(), values.end(), begin);
    return values;
}

std::vector<int> repeat(int size, int times) {
    return std::vector<int>(static_cast<std::size_t>(times), size);
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// --- Component choice ------------------------------------------------------

TEST(CnpSelectComponent, ThresholdRule) {
    struct Case {
        std::vector<int> sizes;
        std::vector<int> candidates[3];  // by the drawn r
        int fallback;                    // when no slot reaches the threshold
    };
    const Case cases[] = {
        // M = 10, m = 3: t = 6.5 - r.
        {{10, 3, 5, 1}, {{0}, {0}, {0, 2}}, -1},
        // M = 9, m = 3: t = 6 - r.
        {{4, 4, 3, 9}, {{3}, {3}, {0, 1, 3}}, -1},
        // No slot of 3 or more with 10 nodes: t = 5 - r; the first largest.
        {{1, 2, 2, 1, 2, 2}, {{}, {}, {}}, 1},
        // Exactly 50 slots still use the threshold. M = m = 3: t = 3 - r.
        {concat({repeat(1, 20), {3}, repeat(1, 29)}), {{20}, {20}, range(0, 50)}, -1},
    };
    for (const Case& c : cases) {
        std::set<int> drawn_r;
        for (int seed = 0; seed < 40; ++seed) {
            auto graph = graph_with_slots(c.sizes, seed);
            std::mt19937 reference = graph->get_engine();
            const int r = random_index(reference, 3);
            drawn_r.insert(r);
            const auto& candidates = c.candidates[r];
            const int expected =
                candidates.empty()
                    ? c.fallback
                    : candidates[random_index(reference, static_cast<int>(candidates.size()))];
            EXPECT_EQ(graph->select_component(), expected) << "seed " << seed;
            EXPECT_TRUE(same_engine(*graph, reference)) << "seed " << seed;
        }
        EXPECT_EQ(drawn_r.size(), 3u);
    }
}

TEST(CnpSelectComponent, WithoutComponentsDrawsROnlyAndGivesZero) {
    auto graph = graph_with_slots({}, 3, 4);
    std::mt19937 reference = graph->get_engine();
    random_index(reference, 3);
    EXPECT_EQ(graph->select_component(), 0);
    EXPECT_TRUE(same_engine(*graph, reference));
}

TEST(CnpSelectComponent, AboveFiftyComponentsUsesTheLargeComponentRule) {
    // 51 single nodes: none is large, the first largest is taken, no draw.
    auto graph = graph_with_slots(repeat(1, 51), 3);
    const std::mt19937 before = graph->get_engine();
    EXPECT_EQ(graph->select_component(), 0);
    EXPECT_TRUE(same_engine(*graph, before));
}

// 150 nodes in 60 slots: the limit is roundf(2.5) = 3, so the slots of 4 and
// 29 are large and the one of 3 is not; roulette over 33.
TEST(CnpSelectLargeComponent, RouletteOverLargeComponents) {
    const auto sizes = concat({repeat(2, 10), {4}, repeat(2, 20), {3}, repeat(2, 27), {29}});
    std::set<int> results;
    for (int seed = 0; seed < 40; ++seed) {
        auto graph = graph_with_slots(sizes, seed);
        std::mt19937 reference = graph->get_engine();
        const int expected = random_index(reference, 33) < 4 ? 10 : 59;
        EXPECT_EQ(graph->select_component(), expected);
        EXPECT_TRUE(same_engine(*graph, reference));
        results.insert(expected);
    }
    EXPECT_EQ(results.size(), 2u);
}

// 120 nodes that are not removed (8 more are removed) in 51 slots: the limit
// is roundf(2.35) = 2, counting only nodes that are not removed, so the
// slots of 3 and 19 are both large.
TEST(CnpSelectLargeComponent, LimitCountsOnlyNodesNotRemoved) {
    const auto sizes = concat({repeat(2, 20), {19}, repeat(2, 29), {3}});
    for (int seed = 0; seed < 20; ++seed) {
        auto graph = graph_with_slots(sizes, seed, 8);
        std::mt19937 reference = graph->get_engine();
        const int expected = random_index(reference, 22) < 19 ? 20 : 50;
        EXPECT_EQ(graph->select_large_component(), expected);
        EXPECT_TRUE(same_engine(*graph, reference));
    }
}

// One large slot: a canonical real decides between it and the runner-up,
// which a single large slot leaves at index 0.
TEST(CnpSelectLargeComponent, SingleLargeComponent) {
    const auto sizes = concat({repeat(2, 5), {20}, repeat(2, 45)});
    std::set<int> results;
    for (int seed = 0; seed < 40; ++seed) {
        auto graph = graph_with_slots(sizes, seed);
        std::mt19937 reference = graph->get_engine();
        const int expected = canonical_real(reference) >= 0.5 ? 5 : 0;
        EXPECT_EQ(graph->select_large_component(), expected);
        EXPECT_TRUE(same_engine(*graph, reference));
        results.insert(expected);
    }
    EXPECT_EQ(results.size(), 2u);
}

TEST(CnpSelectLargeComponent, NoLargeComponentTakesTheFirstLargestWithoutDrawing) {
    const auto sizes = concat({repeat(1, 7), {2}, repeat(1, 22), {2}, repeat(1, 20)});
    auto graph = graph_with_slots(sizes, 1);
    const std::mt19937 before = graph->get_engine();
    EXPECT_EQ(graph->select_large_component(), 7);
    EXPECT_TRUE(same_engine(*graph, before));
}

TEST(CnpSelectLargeComponent, NoComponentIsAnError) {
    auto graph = graph_with_slots({}, 1, 3);
    const std::mt19937 before = graph->get_engine();
    try {
        graph->select_large_component();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no components available for selection");
    }
    EXPECT_TRUE(same_engine(*graph, before));
}

// --- Best removal in a component -------------------------------------------

struct Fixture {
    const char* name;
    std::unordered_set<int> nodes;
    std::vector<std::unordered_set<int>> adj;
    std::vector<int> members;   // the slot's member order, checked
    std::vector<int> expected;  // the tied best members, in member order
};

TEST(CnpFindBestNode, Fixtures) {
    const Fixture fixtures[] = {
        {"single member", {0}, {{}}, {0}, {0}},
        {"path, middle member second", ordered_set({0, 1, 2}), {{1}, ordered_set({0, 2}), {1}},
         {0, 1, 2}, {1}},
        {"path, middle member first", ordered_set({1, 0, 2}), {{1}, ordered_set({2, 0}), {1}},
         {1, 0, 2}, {1}},
        {"star, centre first", ordered_set({0, 1, 2, 3}), {{1, 2, 3}, {0}, {0}, {0}},
         {0, 1, 2, 3}, {0}},
        {"cycle of four", ordered_set({0, 1, 2, 3}), {{1, 3}, {0, 2}, {1, 3}, {0, 2}},
         {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        for (int seed = 0; seed < 8; ++seed) {
            CNP_Graph graph(std::unordered_set<int>(f.nodes),
                            std::vector<std::unordered_set<int>>(f.adj), 0, seed);
            graph.initialize_components_and_mapping();
            ASSERT_EQ(graph.get_components().front(), f.members);
            std::mt19937 reference = graph.get_engine();
            const int expected =
                f.expected.size() == 1
                    ? f.expected.front()
                    : f.expected[random_index(reference, static_cast<int>(f.expected.size()))];
            EXPECT_EQ(graph.find_best_node_in_component(0), expected);
            EXPECT_TRUE(same_engine(graph, reference));
        }
    }
}

// Connected pairs left in `members` without `gone`, counted by search.
std::int64_t pairs_without(const ProblemData& data, const std::vector<int>& members, int gone) {
    std::unordered_set<int> left(members.begin(), members.end());
    left.erase(gone);
    std::int64_t pairs = 0;
    while (!left.empty()) {
        std::vector<int> stack{*left.begin()};
        left.erase(left.begin());
        std::int64_t size = 0;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            ++size;
            for (int u : data.get_adj_list()[v]) {
                if (left.erase(u) != 0) {
                    stack.push_back(u);
                }
            }
        }
        pairs += size * (size - 1) / 2;
    }
    return pairs;
}


// The articulation analysis against removal by brute force, on random graphs
// with random removed sets, every component in turn.
TEST(CnpFindBestNode, AgreesWithBruteForceOnRandomGraphs) {
    std::mt19937 dice(17);
    for (int round = 0; round < 150; ++round) {
        const int n = 4 + static_cast<int>(dice() % 37);
        const int edges = static_cast<int>(dice() % static_cast<unsigned>(2 * n));
        const ProblemData data = random_data(n, edges, dice);
        auto graph = data.create_original_graph(0, round);
        std::unordered_set<int> removed;
        for (int v = 0; v < n; ++v) {
            if (dice() % 6 == 0) {
                removed.insert(v);
            }
        }
        graph->update_graph_by_removed_nodes(removed);
        for (std::size_t c = 0; c < graph->get_components().size(); ++c) {
            const std::vector<int> members = graph->get_components()[c];
            std::vector<int> ties;
            std::int64_t best = -1;
            for (int m : members) {
                const std::int64_t score = pairs_without(data, members, m);
                if (ties.empty() || score < best) {
                    best = score;
                    ties.assign(1, m);
                } else if (score == best) {
                    ties.push_back(m);
                }
            }
            std::mt19937 reference = graph->get_engine();
            const int expected =
                ties.size() == 1 ? ties[0]
                                 : ties[random_index(reference, static_cast<int>(ties.size()))];
            ASSERT_EQ(graph->find_best_node_in_component(static_cast<int>(c)), expected)
                << "round " << round << " component " << c;
            ASSERT_TRUE(same_engine(*graph, reference));
            ASSERT_EQ(graph->get_components()[c], members);
        }
    }
}

// A path of 50,001 members: the ends score P(50,000) = 1,249,975,000, whose
// 32-bit product 50,000 * 49,999 would overflow; the middle member splits
// the path into two halves of 25,000 and wins alone.
TEST(CnpFindBestNode, ScoresComponentsAbove46342Members) {
    const int n = 50001;
    ProblemData data(n);
    for (int v = 0; v + 1 < n; ++v) {
        data.add_edge(v, v + 1);
    }
    auto graph = data.create_original_graph(1, 0);
    const std::mt19937 before = graph->get_engine();
    EXPECT_EQ(graph->find_best_node_in_component(0), 25000);
    EXPECT_TRUE(same_engine(*graph, before));
}

// --- Oldest member ---------------------------------------------------------

TEST(CnpSelectOldestNode, SmallestAgeWithTiesDrawn) {
    struct Case {
        std::vector<int> ages;      // by node id
        std::vector<int> expected;  // tied oldest members, in member order
    };
    // Path 0-1-2-3 (member order 0, 1, 2, 3).
    const Case cases[] = {
        {{5, 3, 4, 6}, {1}},
        {{5, 3, 4, 3}, {1, 3}},
        {{7, 7, 7, 7}, {0, 1, 2, 3}},
        {{-2, 0, 9, -2}, {0, 3}},
    };
    for (const Case& c : cases) {
        for (int seed = 0; seed < 8; ++seed) {
            CNP_Graph graph(ordered_set({0, 1, 2, 3}),
                            {{1}, ordered_set({0, 2}), ordered_set({1, 3}), {2}}, 0, seed);
            graph.initialize_components_and_mapping();
            ASSERT_EQ(graph.get_components().front(), (std::vector<int>{0, 1, 2, 3}));
            for (int v = 0; v < 4; ++v) {
                graph.set_node_age(v, c.ages[v]);
            }
            std::mt19937 reference = graph.get_engine();
            const int expected =
                c.expected.size() == 1
                    ? c.expected.front()
                    : c.expected[random_index(reference, static_cast<int>(c.expected.size()))];
            EXPECT_EQ(graph.select_oldest_node_in_component(0), expected);
            EXPECT_TRUE(same_engine(graph, reference));
        }
    }

    CNP_Graph single(ordered_set({0}), {{}}, 0, 0);
    single.initialize_components_and_mapping();
    const std::mt19937 before = single.get_engine();
    EXPECT_EQ(single.select_oldest_node_in_component(0), 0);
    EXPECT_TRUE(same_engine(single, before));
}

// --- Re-insertion ----------------------------------------------------------

// Node 0 (removed) touches the slot {1, 2} twice, the slot {3, 4, 5} once and
// the removed node 6: P(6) - P(2) - P(3) = 15 - 1 - 3 = 11.
TEST(CnpObjectiveIncrease, CountsEachAdjacentComponentOnce) {
    ProblemData data(8);
    for (auto [u, v] : {std::pair{0, 1}, {0, 2}, {1, 2}, {0, 3}, {3, 4}, {4, 5}, {0, 6}}) {
        data.add_edge(u, v);
    }
    data.add_node(7);
    auto graph = data.create_original_graph(0, 0);
    graph->update_graph_by_removed_nodes({0, 6, 7});
    std::vector<std::uint64_t> seen(graph->get_components().size(), 0);
    EXPECT_EQ(graph->objective_increase_if_added(0, seen), 11);
    EXPECT_EQ(seen, std::vector<std::uint64_t>(seen.size(), 0));
    // No neighbour at all, or only removed ones.
    EXPECT_EQ(graph->objective_increase_if_added(7, seen), 0);
    graph->update_graph_by_removed_nodes({0, 6});
    EXPECT_EQ(graph->objective_increase_if_added(6, seen), 0);
}

TEST(CnpFindBestNodeToAdd, NothingRemovedGivesMinusOneWithoutDrawing) {
    auto graph = graph_with_slots({3, 2}, 4);
    const std::mt19937 before = graph->get_engine();
    EXPECT_EQ(graph->find_best_node_to_add(), -1);
    EXPECT_TRUE(same_engine(*graph, before));
}

// The smallest increase, measured by real re-insertions on copies; ties in
// the iteration order of the removed set.
TEST(CnpFindBestNodeToAdd, AgreesWithRealReinsertions) {
    std::mt19937 dice(23);
    int draws_seen = 0;
    for (int round = 0; round < 150; ++round) {
        const int n = 3 + static_cast<int>(dice() % 40);
        const int edges = static_cast<int>(dice() % static_cast<unsigned>(2 * n));
        const ProblemData data = random_data(n, edges, dice);
        auto graph = data.create_original_graph(0, round);
        for (int v = 0; v < n; ++v) {
            if (dice() % 4 == 0) {
                graph->remove_node(v);
            }
        }
        if (graph->get_removed_nodes().empty()) {
            continue;
        }
        std::vector<int> ties;
        int best = 0;
        for (int node : graph->get_removed_nodes()) {
            auto trial = graph->clone();
            trial->add_node(node);
            const int increase = trial->get_objective_value() - graph->get_objective_value();
            if (ties.empty() || increase < best) {
                best = increase;
                ties.assign(1, node);
            } else if (increase == best) {
                ties.push_back(node);
            }
        }
        std::mt19937 reference = graph->get_engine();
        const int expected = ties.size() == 1
                                 ? ties[0]
                                 : ties[random_index(reference, static_cast<int>(ties.size()))];
        draws_seen += ties.size() > 1 ? 1 : 0;
        ASSERT_EQ(graph->find_best_node_to_add(), expected) << "round " << round;
        ASSERT_TRUE(same_engine(*graph, reference));
    }
    EXPECT_GT(draws_seen, 10);
}

// --- The two random choices ------------------------------------------------

TEST(CnpRandomNode, DrawsComponentThenMember) {
    auto graph = graph_with_slots({3, 5, 2}, 9);
    std::mt19937 reference = graph->get_engine();
    const auto components = graph->get_components();
    EXPECT_EQ(graph->random_node_in_component(1), components[1][random_index(reference, 5)]);
    const int slot = random_index(reference, 3);
    const int expected =
        components[slot][random_index(reference, static_cast<int>(components[slot].size()))];
    EXPECT_EQ(graph->random_node_in_random_component(), expected);
    EXPECT_TRUE(same_engine(*graph, reference));

    auto empty = graph_with_slots({}, 9, 2);
    try {
        empty->random_node_in_random_component();
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "max must be positive");
    }
}

// --- Reproducibility -------------------------------------------------------

// The choices and moves of a local search, as it makes them, on a graph and
// on a copy (and on a second graph from the same input and seed): every
// choice and the engine state must agree at every step.
void expect_same_choices(CNP_Graph& a, CNP_Graph& b, int steps) {
    std::mt19937 dice(5);
    for (int step = 0; step < steps; ++step) {
        while (static_cast<int>(a.get_removed_nodes().size()) < a.get_budget() &&
               a.get_components().size() > 0) {
            const int slot = a.select_component();
            ASSERT_EQ(b.select_component(), slot) << "step " << step;
            const bool by_age = dice() % 3 == 0;
            const int node = by_age ? a.select_oldest_node_in_component(slot)
                                    : a.find_best_node_in_component(slot);
            ASSERT_EQ(by_age ? b.select_oldest_node_in_component(slot)
                             : b.find_best_node_in_component(slot),
                      node);
            a.remove_node(node);
            b.remove_node(node);
            a.set_node_age(node, step);
            b.set_node_age(node, step);
        }
        for (int i = 0; i < 2; ++i) {
            const int node = a.find_best_node_to_add();
            ASSERT_EQ(b.find_best_node_to_add(), node);
            if (node != -1) {
                a.add_node(node);
                b.add_node(node);
            }
        }
        ASSERT_TRUE(same_engine(a, b.get_engine()));
        ASSERT_EQ(a.get_components(), b.get_components());
        ASSERT_EQ(a.get_objective_value(), b.get_objective_value());
    }
}

TEST(CnpChoices, CopiesAndTwinsMakeTheSameChoices) {
    std::mt19937 dice(3);
    const ProblemData data = random_data(300, 330, dice);
    auto graph = data.create_original_graph(30, 8);
    for (int step = 0; step < 40; ++step) {  // leave the start state
        graph->remove_node(static_cast<int>(dice() % 300));
    }
    auto copy = graph->clone();
    expect_same_choices(*graph, *copy, 200);

    auto first = data.create_original_graph(30, 11);
    auto second = data.create_original_graph(30, 11);
    expect_same_choices(*first, *second, 100);
}

TEST(CnpChoices, CopiesMakeTheSameChoicesOnABenchmarkGraph) {
    const std::filesystem::path file =
        test_support::benchmarks_dir() / "cnp" / "realworld" / "powergrid.txt";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << test_support::missing_benchmarks(file);
    }
    const ProblemData data = ProblemData::read_from_adjacency_list_file(file.string());
    auto graph = data.create_original_graph(494, 1);
    auto copy = graph->clone();
    expect_same_choices(*graph, *copy, 30);
}

}  // namespace
}  // namespace vizizi
