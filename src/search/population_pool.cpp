/*
 * Keeps a small pool of removed-node sets and chooses which one leaves when it grows too big.
 * add_member works out each pair's Jaccard similarity once and writes it into both members' lists.
 * remove_worst turns objectives and mean similarities into ranks, erases the member with the
 * highest weighted score, and erases that member's entries from every other list. Because of this,
 * the lists always match the current pool. best_member and contains_solution only read the pool.
 */
#include "search/population_pool.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace vizizi {
namespace {

// Weights of the survival score. The similarity weight is 1 - 0.7 as the
// machine computes it (0.30000000000000004), not the literal 0.3: scores of
// equal exact value can then differ in the last bit, and that decides which
// member leaves.
constexpr double objective_weight = 0.7;
constexpr double similarity_weight = 1.0 - objective_weight;

// Ranks 1..n of `values`: the smallest value gets rank 1, equal values are
// ranked in index order.
std::vector<int> ranks_of(const std::vector<double>& values) {
    // Sorts indices by value with ties kept in index order. For values {5, 3, 5} the order is {1,
    // 0, 2}, which gives ranks {2, 1, 3}.
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&values](std::size_t a, std::size_t b) {
        return values[a] < values[b] || (values[a] == values[b] && a < b);
    });
    std::vector<int> ranks(values.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        ranks[order[position]] = static_cast<int>(position + 1);
    }
    return ranks;
}

// Returns 0.0 for an empty list, which only a lone member has; compute_scores never asks in that
// case.
double mean_similarity(const PopulationMember& member) {
    if (member.similarities.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const auto& entry : member.similarities) {
        sum += entry.first;
    }
    return sum / static_cast<double>(member.similarities.size());
}

}  // namespace

double solution_similarity(const std::unordered_set<int>& first,
                           const std::unordered_set<int>& second) {
    // Counts the intersection by walking `first` only. For {1,2,3} and {2,3,4}: common is 2,
    // united is 3+3-2 = 4, so the result is 0.5.
    std::uint64_t common = 0;
    for (int node : first) {
        if (second.contains(node)) {
            ++common;
        }
    }
    // Cannot wrap below zero, because common is never more than the size of either set.
    const std::uint64_t united = first.size() + second.size() - common;
    if (united == 0) {
        return 0.0;
    }
    return static_cast<double>(common) / static_cast<double>(united);
}

void add_member(MemberPool& population, const std::unordered_set<int>& solution, int obj_value,
                std::uint64_t& next_member_id) {
    PopulationMember member;
    member.solution = std::make_shared<const std::unordered_set<int>>(solution);
    member.obj_value = obj_value;
    member.score = 0.0;
    // The post-increment gives each call a new id, as long as every add to a pool shares one
    // counter.
    member.id = next_member_id++;
    member.similarities.reserve(population.size());
    // Each value is appended to both lists, so both keep join order and each pair stores one
    // identical value.
    for (PopulationMember& other : population) {
        const double similarity = solution_similarity(*member.solution, *other.solution);
        member.similarities.emplace_back(similarity, other.id);
        other.similarities.emplace_back(similarity, member.id);
    }
    // Appended only after the loop, so the new member is never compared with itself.
    population.push_back(std::move(member));
}

void add_member_and_trim(MemberPool& population, const std::unordered_set<int>& solution,
                         int obj_value, std::size_t max_size, std::uint64_t& next_member_id) {
    // The new member is counted in the trim, so it may be the one removed at once. Only one member
    // is removed per call.
    add_member(population, solution, obj_value, next_member_id);
    if (population.size() > max_size) {
        remove_worst(population);
    }
}

void compute_scores(MemberPool& population) {
    const std::size_t n = population.size();
    if (n == 0) {
        return;
    }
    if (n == 1) {
        population.front().score = 0.0;
        return;
    }
    std::vector<double> objectives(n);
    std::vector<double> similarities(n);
    for (std::size_t i = 0; i < n; ++i) {
        objectives[i] = static_cast<double>(population[i].obj_value);
        similarities[i] = mean_similarity(population[i]);
    }
    // Example with objectives {10,20,10} and mean similarities {0.2,0.1,0.5}: objective ranks are
    // {1,3,2} and similarity ranks are {2,1,3}. The scores are about 1.3, 2.4 and 2.3, so the
    // second member is worst.
    const std::vector<int> objective_ranks = ranks_of(objectives);
    const std::vector<int> similarity_ranks = ranks_of(similarities);
    for (std::size_t i = 0; i < n; ++i) {
        const double objective_part = static_cast<double>(objective_ranks[i]) * objective_weight;
        const double similarity_part = static_cast<double>(similarity_ranks[i]) * similarity_weight;
        population[i].score = objective_part + similarity_part;
    }
}

void remove_worst(MemberPool& population) {
    if (population.empty()) {
        return;
    }
    // Scores are recomputed here because stored scores go stale after any add.
    compute_scores(population);
    std::size_t worst = 0;
    for (std::size_t i = 1; i < population.size(); ++i) {
        // The strict comparison keeps the first of equal highest scores.
        if (population[i].score > population[worst].score) {
            worst = i;
        }
    }
    const std::uint64_t worst_id = population[worst].id;
    // Entries are matched by id, not index, because the erase below shifts indices. Doing this
    // first keeps every list aligned with the pool.
    for (std::size_t i = 0; i < population.size(); ++i) {
        if (i != worst) {
            std::erase_if(population[i].similarities,
                          [worst_id](const auto& entry) { return entry.second == worst_id; });
        }
    }
    population.erase(population.begin() + static_cast<std::ptrdiff_t>(worst));
}

const PopulationMember& best_member(const MemberPool& population) {
    if (population.empty()) {
        throw std::runtime_error("Population is empty");
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < population.size(); ++i) {
        // The strict comparison keeps the first of equal objectives.
        if (population[i].obj_value < population[best].obj_value) {
            best = i;
        }
    }
    return population[best];
}

bool contains_solution(const std::unordered_set<int>& solution, const MemberPool& population) {
    return std::any_of(
        population.begin(), population.end(), [&solution](const PopulationMember& member) {
            const std::unordered_set<int>& candidate = *member.solution;
            // Equal sizes plus every candidate node being in `solution` means the two sets are
            // equal.
            return candidate.size() == solution.size() &&
                   std::all_of(candidate.begin(), candidate.end(),
                               [&solution](int node) { return solution.contains(node); });
        });
}

}  // namespace vizizi
