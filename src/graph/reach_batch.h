#pragma once

// Breadth-first searches of many start nodes at once.
//
// Every node carries one word with a bit per start node: the bits of the
// searches that have reached it. A hop level expands each node once for all
// the searches whose frontier holds it, so start nodes whose balls overlap
// share the scanning of their common neighbourhoods. Each search reaches
// exactly what one plain breadth-first search would: a node to which a path
// of at most `hops` edges leads whose nodes, the start node excepted, are
// all open.
//
// The scratch is sized once and left clean after every call, so a search
// allocates nothing.

#include <cstdint>
#include <vector>

namespace vizizi {

// The compressed adjacency that the searches walk: the neighbours of v are
// neighbours[offsets[v] .. offsets[v + 1] - 1]. `blocked[v]` != 0 closes v to
// every search that does not start there.
struct ReachGraph {
    const int* offsets = nullptr;
    const int* neighbours = nullptr;
    const char* blocked = nullptr;
};

// What the searches of count_partners look for. The partners are
// partners[0 .. partner_count - 1], and every node w has a class,
// partner_class[w]: class 0 marks no partner. A search i counts w as a
// partner when bit i is set in class_sources[partner_class[w]], and adds
// class_weight[partner_class[w]] to the total for it. Search i stops once
// it has found partners_wanted[i] partners.
struct PartnerTargets {
    const int* partners = nullptr;
    int partner_count = 0;
    const int* partner_class = nullptr;
    const std::uint64_t* class_sources = nullptr;
    const int* class_weight = nullptr;
    const int* partners_wanted = nullptr;
};

class ReachBatch {
public:
    // Start nodes per call.
    static constexpr int width = 64;

    // Sizes the scratch for ids 0 .. node_count - 1.
    void resize(int node_count);

    // For sources[0 .. count - 1] (distinct, at most `width`), the number of
    // nodes that each reaches within `hops` edges, itself not counted:
    // reached[i] for sources[i].
    void count_each(const ReachGraph& graph, const int* sources, int count, int hops,
                    int* reached);

    // The same, and the number of nodes that each reaches at each depth:
    // per_depth[i * hops + d - 1] for sources[i] and depth d.
    void count_each_by_depth(const ReachGraph& graph, const int* sources, int count, int hops,
                             int* reached, int* per_depth);

    // The weighted number of partners that the searches from
    // sources[0 .. count - 1] (distinct, at most `width`) reach within
    // `hops` edges, each search stopping once it has found all it wants.
    long long count_partners(const ReachGraph& graph, const int* sources, int count, int hops,
                             const PartnerTargets& targets);

private:
    // Starts one search per source.
    void start(const int* sources, int count);
    // Runs the searches, leaving in `seen` the bits of the searches that
    // reached each node, listed in `touched`; counts each search's nodes per
    // depth into per_depth when it is given.
    void search(const ReachGraph& graph, const int* sources, int count, int hops,
                int* per_depth);
    // Clears every word that the last searches set.
    void clear();

    std::vector<std::uint64_t> seen;
    std::vector<std::uint64_t> frontier;
    std::vector<std::uint64_t> next_frontier;
    std::vector<int> level;
    std::vector<int> next_level;
    std::vector<int> touched;
};

}  // namespace vizizi
