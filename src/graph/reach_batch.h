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

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vizizi {

// The compressed adjacency that the searches walk: the neighbours of v are
// neighbours[offsets[v] .. offsets[v + 1] - 1]. `blocked[v]` != 0 closes v to
// every search that does not start there; the batch must have been told of
// each blocked node (ReachBatch::block).
struct ReachGraph {
    const int* offsets = nullptr;
    const int* neighbours = nullptr;
    const char* blocked = nullptr;
};

// Every node 0 .. node_count - 1 in breadth-first order (blocked nodes
// included), component after component, each component from its smallest
// id. Start nodes taken in this order share most of their ground with the
// others of their batch.
void breadth_first_order(const ReachGraph& graph, int node_count, std::vector<int>& order);

// What the searches of count_partners look for. The partners are
// partners[0 .. partner_count - 1], none of them blocked, and every node w
// has a class, partner_class[w], which is 0 for a node that is no partner.
// Search i looks for w when bit i is set in class_sources[partner_class[w]];
// finding it is worth class_weight[partner_class[w]].
struct PartnerTargets {
    const int* partners = nullptr;
    int partner_count = 0;
    const int* partner_class = nullptr;
    const std::uint64_t* class_sources = nullptr;
    const int* class_weight = nullptr;
};

// Sixty-four counters at once, one per bit lane, kept as bit planes: adding
// a word adds one to the counter of every lane whose bit it has set.
class LaneCounters {
public:
    void reset() { used = 0; }
    void add(std::uint64_t bits) {
        for (int plane = 0; bits != 0; ++plane) {
            if (plane == used) {
                planes[used++] = 0;
            }
            const std::uint64_t carry = planes[plane] & bits;
            planes[plane] ^= bits;
            bits = carry;
        }
    }
    long long count(int lane) const {
        long long total = 0;
        for (int plane = 0; plane < used; ++plane) {
            total |= static_cast<long long>((planes[plane] >> lane) & 1) << plane;
        }
        return total;
    }

private:
    std::uint64_t planes[64];
    int used = 0;
};

class ReachBatch {
public:
    // Start nodes per call.
    static constexpr int width = 64;

    // Sizes the scratch for ids 0 .. node_count - 1, with no node blocked.
    void resize(int node_count);

    // A blocked node looks seen to every search, so that none enters it;
    // the mark stays from call to call until the node is unblocked.
    void block(int node) {
        seen[node] = ~std::uint64_t{0};
        ++blocked_count;
    }
    void unblock(int node) {
        seen[node] = 0;
        --blocked_count;
    }

    // For sources[0 .. count - 1] (distinct, at most `width`), the number of
    // nodes that each reaches within `hops` edges, itself not counted:
    // reached[i] for sources[i].
    void count_each(const ReachGraph& graph, const int* sources, int count, int hops,
                    int* reached);

    // The same, and the number of nodes that each reaches at each depth:
    // per_depth[i * hops + d - 1] for sources[i] and depth d, up to the
    // deepest level searched, whose number it returns (deeper levels are
    // empty and not written).
    int count_each_by_depth(const ReachGraph& graph, const int* sources, int count, int hops,
                            int* reached, int* per_depth);

    // The summed worth of the partners that the searches from
    // sources[0 .. count - 1] (distinct, at most `width`) reach within
    // `hops` edges. Each source must be a partner of worth 1 whose class its
    // own search looks for; a search meeting its own source does not count.
    // A search stops once it has found every partner it looks for. With
    // `enough` given, the searches may also stop once the partners found are
    // worth at least that much, and return what they have found by then.
    long long count_partners(const ReachGraph& graph, const int* sources, int count, int hops,
                             const PartnerTargets& targets,
                             long long enough = std::numeric_limits<long long>::max());

    // How many neighbour entries the searches have read so far, a measure
    // of their work, while counting it is on (it is off at first: counting
    // costs a few per cent on the sparsest graphs).
    void count_work(bool on) { work_counted = on; }
    long long edges_scanned() const { return scanned_edges; }

private:
    // Starts one search per source.
    void start(const ReachGraph& graph, const int* sources, int count);
    // Expands one level from `level` into `next_level`, for the searches of
    // the bits in `active`; records the new bits of the next level unless
    // it is the last. Returns nothing; `seen` and `touched` grow.
    void expand(const ReachGraph& graph, std::uint64_t active, bool last);
    // Runs the searches for at most `hops` levels, stopping early when no
    // search has a frontier left, and returns the levels searched; when
    // per_depth is given, adds each level's new bits to per_depth[level -
    // 1], the last level's excepted.
    int search(const ReachGraph& graph, const int* sources, int count, int hops,
               LaneCounters* per_depth);
    // Clears every word that the last searches set, the marks of the
    // blocked nodes excepted.
    void clear();

    std::vector<std::uint64_t> seen;
    std::vector<std::uint64_t> frontier;
    std::vector<std::uint64_t> next_frontier;
    // The nodes of the current and next level, and every node that a search
    // has reached, in buffers of node_count + 1 slots.
    std::vector<int> level;
    std::vector<int> next_level;
    std::vector<int> touched;
    std::size_t level_count = 0;
    std::size_t touched_count = 0;
    std::size_t blocked_count = 0;
    bool work_counted = false;
    long long scanned_edges = 0;
    std::vector<LaneCounters> depth_counters;
};

}  // namespace vizizi
