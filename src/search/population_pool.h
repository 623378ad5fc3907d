#pragma once

// Operations on a pool of population members. A pool is a vector of members
// in order of arrival: add_member appends, remove_worst erases one member and
// keeps the order of the rest, and nothing else reorders it.
//
// Invariant kept by add_member and remove_worst: every member's similarity
// list holds exactly one entry for each other member of its pool, in the
// order those members joined.
//
// Pools are small and solutions may be large, so the similarity of a pair is
// computed once, when the later member joins, and ranking works from the
// stored values only.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "search/population_member.h"

namespace vizizi {

using MemberPool = std::vector<PopulationMember>;

// Jaccard similarity |A ∩ B| / |A ∪ B|; 0.0 for two empty sets. One pass
// over `first` with look-ups in `second`.
double solution_similarity(const std::unordered_set<int>& first,
                           const std::unordered_set<int>& second);

// Appends a member holding a copy of `solution`, with id `next_member_id`
// (which then advances), and records its similarity to every member already
// in the pool in both lists. Duplicates are accepted.
void add_member(MemberPool& population, const std::unordered_set<int>& solution, int obj_value,
                std::uint64_t& next_member_id);

// add_member, then one remove_worst when the pool holds more than `max_size`.
void add_member_and_trim(MemberPool& population, const std::unordered_set<int>& solution,
                         int obj_value, std::size_t max_size, std::uint64_t& next_member_id);

// Survival scores: 0.7 times the objective rank plus (1 - 0.7) times the
// rank of the mean similarity, ranks 1..n with ties broken by pool order.
// A single member scores 0.0.
void compute_scores(MemberPool& population);

// Removes the member with the highest score (the first of equal highest)
// and its entry from every other member's list. Does nothing to an empty
// pool.
void remove_worst(MemberPool& population);

// The member with the lowest objective, the first of equals. Throws
// std::runtime_error "Population is empty".
const PopulationMember& best_member(const MemberPool& population);

// Whether some member's set equals `solution`.
bool contains_solution(const std::unordered_set<int>& solution, const MemberPool& population);

}  // namespace vizizi
