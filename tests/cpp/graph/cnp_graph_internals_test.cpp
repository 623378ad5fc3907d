// Internal state of the CNP solution graph that no public result shows
// directly: the visit and component stamps when they wrap around, the
// scratch of the articulation analysis, and choices on an empty slot (which
// the moves never leave behind).

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "graph/cnp_graph.h"
#include "cnp_graph_test_support.h"
#include "common/draws.h"

namespace vizizi {
namespace {

using cnp_test::ordered_set;

using Access = CNP_GraphTestAccess;
using Slots = std::vector<std::vector<int>>;

// Path 0-1-2, the node set iterating 0, 1, 2, the neighbours of 1 iterating
// `middle_order`.
CNP_Graph small_path(std::unordered_set<int> nodes, std::unordered_set<int> middle) {
    CNP_Graph graph(std::move(nodes), {{1}, std::move(middle), {1}}, 1, 0);
    graph.initialize_components_and_mapping();
    return graph;
}

constexpr int largest_int = std::numeric_limits<int>::max();

// Marks left from the last stamp before the wrap would read as visited under
// the new stamp 1 unless the wrap clears them.
TEST(CnpGraphStamps, VisitStampWrapsAndClearsTheMarks) {
    CNP_Graph graph = small_path(ordered_set({0, 1, 2}), ordered_set({0, 2}));
    Access::visit_stamp(graph) = largest_int;
    std::fill(Access::visit_mark(graph).begin(), Access::visit_mark(graph).end(), 1);
    graph.initialize_components_and_mapping();
    EXPECT_EQ(Access::visit_stamp(graph), 1);
    EXPECT_EQ(graph.get_components(), (Slots{{0, 1, 2}}));
    EXPECT_EQ(graph.get_objective_value(), 3);

    Access::visit_stamp(graph) = largest_int;
    std::fill(Access::visit_mark(graph).begin(), Access::visit_mark(graph).end(), 1);
    graph.remove_node(1);
    EXPECT_EQ(Access::visit_stamp(graph), 1);
    EXPECT_EQ(graph.get_components(), (Slots{{0}, {2}}));
}

TEST(CnpGraphStamps, ComponentStampWrapsAndClearsTheMarks) {
    CNP_Graph graph = small_path(ordered_set({0, 1, 2}), ordered_set({0, 2}));
    graph.remove_node(1);
    Access::component_stamp(graph) = largest_int;
    std::fill(Access::component_mark(graph).begin(), Access::component_mark(graph).end(), 1);
    graph.add_node(1);
    EXPECT_EQ(Access::component_stamp(graph), 1);
    EXPECT_EQ(graph.get_components(), (Slots{{1, 0, 2}}));
    EXPECT_EQ(graph.get_objective_value(), 3);
}

TEST(CnpGraphStamps, NoOpMovesLeaveTheStamps) {
    CNP_Graph graph = small_path(ordered_set({0, 1, 2}), ordered_set({0, 2}));
    graph.remove_node(1);
    const int visit = Access::visit_stamp(graph);
    const int component = Access::component_stamp(graph);
    graph.remove_node(1);
    graph.add_node(0);
    EXPECT_EQ(Access::visit_stamp(graph), visit);
    EXPECT_EQ(Access::component_stamp(graph), component);
}

// Path [0, 1, 2]: 1 cuts off the subtree {2}, so its cut size is 2 and its
// cut pairs 0. Path [1, 0, 2]: the root 1 has two cut-off children.
TEST(CnpArticulationAnalysis, PathScratch) {
    struct Case {
        std::unordered_set<int> nodes;
        std::unordered_set<int> middle;
        int middle_local;  // local index of node 1
        int cut_children;
        int cut_size;
    };
    const Case cases[] = {{ordered_set({0, 1, 2}), ordered_set({0, 2}), 2, 1, 2},
                          {ordered_set({1, 0, 2}), ordered_set({2, 0}), 1, 2, 3}};
    for (const Case& c : cases) {
        CNP_Graph graph = small_path(c.nodes, c.middle);
        EXPECT_EQ(graph.find_best_node_in_component(0), 1);
        EXPECT_EQ(Access::dfs_time(graph), 3);
        const int l = c.middle_local;
        EXPECT_TRUE(Access::is_articulation(graph)[l]);
        EXPECT_EQ(std::count(Access::is_articulation(graph).begin(),
                             Access::is_articulation(graph).end(), true),
                  1);
        EXPECT_EQ(Access::cut_children(graph)[l], c.cut_children);
        EXPECT_EQ(Access::cut_size(graph)[l], c.cut_size);
        EXPECT_EQ(Access::cut_pairs(graph)[l], 0);
        EXPECT_EQ(Access::local_index(graph), (std::vector<int>{-1, -1, -1}));
    }
}

TEST(CnpChoicesOnAnEmptySlot, FailWithoutChangingAnything) {
    CNP_Graph graph = small_path(ordered_set({0, 1, 2}), ordered_set({0, 2}));
    Access::components(graph).emplace_back();
    const std::mt19937 before = graph.get_engine();
    using Choice = int (CNP_Graph::*)(int);
    for (Choice choice : {&CNP_Graph::find_best_node_in_component,
                          &CNP_Graph::select_oldest_node_in_component,
                          &CNP_Graph::random_node_in_component}) {
        try {
            (graph.*choice)(1);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "component is empty, can not select node");
        }
        EXPECT_TRUE(graph.get_engine() == before);
        EXPECT_EQ(Access::local_index(graph), (std::vector<int>{-1, -1, -1}));
    }

    // The random component is drawn before its emptiness shows.
    Access::components(graph).erase(Access::components(graph).begin());
    std::mt19937 reference = graph.get_engine();
    random_index(reference, 1);
    try {
        graph.random_node_in_random_component();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "selected component is empty, can not select node");
    }
    EXPECT_TRUE(graph.get_engine() == reference);
}

}  // namespace
}  // namespace vizizi
