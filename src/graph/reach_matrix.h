#pragma once

// Every node's reach on a small graph, as bit sets: for each node u and each
// hop count t from 0 to `hops`, ball(u, t) holds u and every node that u
// reaches by a path of at most t edges through open nodes. A closed node has
// empty balls and lies in none. The balls obey
//
//     ball(u, t) = ball(u, t - 1) + the union of ball(p, t - 1)
//                  over the open neighbours p of u,
//
// which builds them level by level and keeps them exact move by move: closing
// or opening a node x changes ball(u, t) only for the nodes u within t hops of
// x while x is open, so a move recomputes those balls, level by level.
//
// The same recurrence answers what a move would do without making it: the
// fall of the reach total if an open node were closed, and its rise if a
// closed node were opened (every pair that the opened node joins is joined
// through it, so that needs no recurrence at all).
//
// Memory is node_count * (hops + 1) bit sets of node_count bits, so a graph
// uses the matrix only when that fits (fits()). The caller owns the
// compressed adjacency and the closed flags and passes them to every
// operation; the matrix keeps no pointer to them.

#include <cstdint>
#include <vector>

#include "common/uncopied.h"
#include "graph/reach_batch.h"

namespace vizizi {

class ReachMatrix {
public:
    using Word = std::uint64_t;

    // Whether the balls of `node_count` nodes for hop counts 0 to `hops`
    // stay within the memory that the matrix may take.
    static bool fits(int node_count, int hops);

    // Builds every ball from scratch for ids 0 .. node_count - 1.
    void build(const ReachGraph& graph, int node_count, int hops);
    // Drops the balls and their memory.
    void release();

    int hops() const { return hop_limit; }
    int words() const { return word_count; }
    const Word* ball(int node, int t) const {
        return bits.data() + (static_cast<std::size_t>(node) * levels() + t) * word_count;
    }

    // How many nodes `node` reaches within `hops`, itself not counted (0
    // for a closed node); and how many at each depth 1 .. levels (at most
    // hops), written to per_depth[0 .. levels - 1].
    int reach_count(int node) const;
    void depth_counts(int node, int levels, int* per_depth) const;

    // Copies of every ball, for putting them back after a run of moves.
    void save_balls(std::vector<Word>& saved) const { saved = bits; }
    void restore_balls(const std::vector<Word>& saved) { bits = saved; }

    // Moves. `graph.blocked[node]` must already say closed (open). Leaves in
    // `changed` the nodes whose reach may have changed, `node` included.
    void close(const ReachGraph& graph, int node, std::vector<int>& changed);
    void open(const ReachGraph& graph, int node, std::vector<int>& changed);

    // The fall of the sum of all reach counts if the open `node` were
    // closed, and its rise if the closed `node` were opened, or a value
    // above `give_up_above` as soon as the rise is sure to exceed it.
    // Neither changes a ball.
    long long closing_loss(const ReachGraph& graph, int node);
    long long opening_rise(const ReachGraph& graph, int node, long long give_up_above);

private:
    int levels() const { return hop_limit + 1; }
    Word* ball(int node, int t) {
        return bits.data() + (static_cast<std::size_t>(node) * levels() + t) * word_count;
    }
    // ball(node, t) from the balls one hop smaller of the node and its open
    // neighbours, the neighbour `skip` left out, into `out`. `previous(p)`
    // gives the ball of p one hop smaller.
    template <class Previous>
    void unite_neighbours(const ReachGraph& graph, int node, int skip, Word* out,
                          Previous previous) const;

    // Scratch of the moves and the answers without a move: the balls of the
    // moved node, and of every node for two hop counts at a time. Sized on
    // use, so a copy of the matrix starts without it.
    struct Scratch {
        std::vector<Word> moved_balls;
        std::vector<Word> layer;
        std::vector<Word> next_layer;
    };
    // The scratch, sized for this matrix.
    Scratch& sized_scratch();

    int node_count = 0;
    int hop_limit = 0;
    int word_count = 0;
    std::vector<Word> bits;
    Uncopied<Scratch> scratch;
};

}  // namespace vizizi
