/*
 * Tests the pool of scored node sets: Jaccard similarity, adding members, scores built from ranks,
 * removing the worst member, and lookups. add_member takes each id from a counter the caller
 * keeps, which can be shared by several pools. It adds the newcomer's similarity to the list of
 * every member already in the same pool, and gives the newcomer its own list, both in join order.
 * compute_scores ranks members by objective and by mean similarity, with ties going by pool order,
 * and weighs the two ranks by 0.7 and 1 - 0.7. remove_worst scores the pool itself, drops the top
 * scorer and strips its id from every list. In both ranks, a lower value gives a lower rank, so a
 * high objective or a near-clone scores worse.
 */
#include "search/population_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vizizi {
namespace {

using NodeSet = std::unordered_set<int>;

// A member whose objective and mean similarity are set directly, so that a
// test can give it any pair of ranks. Its one list entry points at no member.
PopulationMember ranked_member(int obj_value, double mean_similarity, std::uint64_t id) {
    PopulationMember member;
    member.solution = std::make_shared<const NodeSet>();
    member.obj_value = obj_value;
    member.id = id;
    member.similarities = {{mean_similarity, 1000 + id}};
    return member;
}

// Pool from (objective rank, similarity rank) pairs, in pool order.
MemberPool pool_with_ranks(const std::vector<std::pair<int, int>>& ranks) {
    MemberPool pool;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        // Objective rank r becomes objective 10r and similarity rank s becomes mean similarity
        // s/100, so the ranks come out as given as long as each list has distinct values. The pool
        // index doubles as the id.
        pool.push_back(ranked_member(ranks[i].first * 10, ranks[i].second / 100.0, i));
    }
    return pool;
}

std::vector<std::uint64_t> ids_of(const MemberPool& pool) {
    std::vector<std::uint64_t> ids;
    for (const PopulationMember& member : pool) {
        ids.push_back(member.id);
    }
    return ids;
}

std::vector<std::uint64_t> listed_ids(const PopulationMember& member) {
    std::vector<std::uint64_t> ids;
    for (const auto& entry : member.similarities) {
        ids.push_back(entry.second);
    }
    return ids;
}

TEST(SolutionSimilarity, JaccardOfTwoSets) {
    struct Case {
        NodeSet first;
        NodeSet second;
        double expected;
    };
    const std::vector<Case> cases = {
        {{}, {}, 0.0},
        {{}, {4, 5}, 0.0},
        {{1, 2, 3}, {3, 1, 2}, 1.0},
        {{1, 2, 3}, {2, 3, 4}, 0.5},
        {{1, 2}, {3}, 0.0},
        {{7}, {7, 8, 9, 10}, 0.25},
    };
    for (const Case& c : cases) {
        // The case of two empty sets expects 0.0 rather than a division by zero, and checking both
        // argument orders pins down that the similarity is symmetric.
        EXPECT_EQ(solution_similarity(c.first, c.second), c.expected);
        EXPECT_EQ(solution_similarity(c.second, c.first), c.expected);
    }
}

TEST(AddMember, IdsComeFromOneCounterAndListsFollowJoinOrder) {
    std::uint64_t next_id = 0;
    MemberPool first;
    MemberPool second;
    add_member(first, {1, 2}, 50, next_id);
    EXPECT_TRUE(first[0].similarities.empty());
    add_member(first, {2, 3}, 40, next_id);
    add_member(second, {5}, 30, next_id);
    // add_member does not reject a set already in the pool, so this clone gets similarity 1.0 with
    // member 0.
    add_member(first, {2, 1}, 50, next_id);  // equal to the first member's set
    // Pool second's member took id 2 from the shared counter, so first's third member is id 3, not
    // 2.
    EXPECT_EQ(next_id, 4u);
    EXPECT_EQ(ids_of(first), (std::vector<std::uint64_t>{0, 1, 3}));
    EXPECT_EQ(ids_of(second), (std::vector<std::uint64_t>{2}));
    EXPECT_TRUE(second[0].similarities.empty());

    const double third = 1.0 / 3.0;
    using List = std::vector<std::pair<double, std::uint64_t>>;
    // Lists keep join order rather than sorting by value. Member 2's list puts 1.0 (id 0) before
    // 1/3 (id 1). {1,2} against {2,3} shares 1 of 3 nodes, giving 1/3.
    EXPECT_EQ(first[0].similarities, (List{{third, 1}, {1.0, 3}}));
    EXPECT_EQ(first[1].similarities, (List{{third, 0}, {third, 3}}));
    EXPECT_EQ(first[2].similarities, (List{{1.0, 0}, {third, 1}}));
    EXPECT_EQ(*first[2].solution, (NodeSet{1, 2}));
    EXPECT_EQ(first[2].obj_value, 50);
    EXPECT_EQ(first[2].score, 0.0);
}

TEST(ComputeScores, PoolOfTwoRanksByObjectiveThenPoolOrder) {
    std::uint64_t next_id = 0;
    MemberPool equal;
    add_member(equal, {1, 2}, 10, next_id);
    add_member(equal, {2, 3}, 10, next_id);
    compute_scores(equal);
    // Both the objectives and the similarities (1/3 each) tie, so pool order gives ranks 1 and 2:
    // 0.7·1 + 0.3·1 = 1.0 and 0.7·2 + 0.3·2 = 2.0.
    EXPECT_DOUBLE_EQ(equal[0].score, 1.0);
    EXPECT_DOUBLE_EQ(equal[1].score, 2.0);

    MemberPool earlier_worse;
    add_member(earlier_worse, {1, 2}, 11, next_id);
    add_member(earlier_worse, {2, 3}, 10, next_id);
    compute_scores(earlier_worse);
    // Objective ranks are 2 and 1, and similarity ranks 1 and 2 by pool order: 1.4 + 0.3 = 1.7 and
    // 0.7 + 0.6 = 1.3.
    EXPECT_DOUBLE_EQ(earlier_worse[0].score, 1.7);
    EXPECT_DOUBLE_EQ(earlier_worse[1].score, 1.3);
}

TEST(ComputeScores, SingleMemberScoresZero) {
    MemberPool pool = {ranked_member(5, 0.5, 0)};
    pool[0].score = 9.0;
    compute_scores(pool);
    EXPECT_EQ(pool[0].score, 0.0);
}

TEST(ComputeScores, SimilarityWeightIsOneMinusPointSevenAsComputed) {
    // Objective rank 1 with similarity rank 8 and objective rank 4 with
    // similarity rank 1 are both 3.1 in exact arithmetic; with the weight
    // 1 - 0.7 (not 0.3) the first is the larger double.
    MemberPool pool =
        pool_with_ranks({{2, 2}, {1, 8}, {3, 3}, {4, 1}, {5, 4}, {6, 5}, {7, 6}, {8, 7}});
    compute_scores(pool);
    // Exact double equality is asserted, so any change in how the weights are written or in the
    // order of the arithmetic breaks this test.
    EXPECT_EQ(pool[1].score, 3.1000000000000005);
    EXPECT_EQ(pool[3].score, 3.0999999999999996);
    EXPECT_GT(pool[1].score, pool[3].score);
}

TEST(RemoveWorst, RemovesTheMemberWithTheHighestScore) {
    struct Case {
        const char* name;
        std::vector<std::pair<NodeSet, int>> members;  // (solution, objective) in pool order
        std::vector<std::uint64_t> remaining_ids;
    };
    const std::vector<Case> cases = {
        {"equal objectives: the later leaves", {{{1, 2}, 10}, {{2, 3}, 10}}, {0}},
        {"the earlier has the higher objective", {{{1, 2}, 11}, {{2, 3}, 10}}, {1}},
        {"all alike: the last leaves", {{{1}, 7}, {{1}, 7}, {{1}, 7}, {{1}, 7}}, {0, 1, 2}},
        {"a clone leaves before the worst objective",
         {{{1, 2}, 5}, {{1, 2}, 6}, {{8, 9}, 8}, {{1, 2}, 7}},
         {0, 1, 2}},
        {"single member", {{{4}, 3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t next_id = 0;
        MemberPool pool;
        for (const auto& [solution, obj_value] : c.members) {
            add_member(pool, solution, obj_value, next_id);
        }
        remove_worst(pool);
        EXPECT_EQ(ids_of(pool), c.remaining_ids);
    }
}

TEST(RemoveWorst, EqualHighestScoresRemoveTheFirstInPoolOrder) {
    // Objective rank 6 with similarity rank 8 and objective rank 9 with
    // similarity rank 1 both score exactly 6.6, above every other member.
    const std::vector<std::pair<int, int>> ranks = {{1, 7}, {2, 6}, {6, 8}, {3, 5}, {4, 4},
                                                    {9, 1}, {5, 9}, {7, 3}, {8, 2}};
    MemberPool pool = pool_with_ranks(ranks);
    compute_scores(pool);
    // Both are 6.6, while the next highest are 6.2, from ranks (5, 9) and (8, 2).
    EXPECT_EQ(pool[2].score, pool[5].score);
    remove_worst(pool);
    EXPECT_EQ(ids_of(pool), (std::vector<std::uint64_t>{0, 1, 3, 4, 5, 6, 7, 8}));

    std::vector<std::pair<int, int>> swapped = ranks;
    std::swap(swapped[2], swapped[5]);
    MemberPool other = pool_with_ranks(swapped);
    // remove_worst is called without compute_scores, so it scores the pool itself. The tie again
    // removes index 2, which now holds the (9, 1) member.
    remove_worst(other);
    EXPECT_EQ(ids_of(other), (std::vector<std::uint64_t>{0, 1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(other[4].obj_value, 60);  // the rank-6 member, now fifth, stayed
}

TEST(RemoveWorst, DropsTheRemovedIdFromEveryList) {
    std::uint64_t next_id = 0;
    MemberPool pool;
    add_member(pool, {1, 2}, 10, next_id);
    add_member(pool, {2, 3}, 30, next_id);  // worst objective, leaves
    add_member(pool, {3, 4}, 20, next_id);
    add_member(pool, {5, 6}, 15, next_id);
    // Objective ranks are 1, 4, 3 and 2, and mean similarities are 1/9, 2/9, 2/9 and 0. This gives
    // scores 1.3, 3.7, 3.3 and 1.7, so id 1 leaves.
    remove_worst(pool);
    ASSERT_EQ(ids_of(pool), (std::vector<std::uint64_t>{0, 2, 3}));
    EXPECT_EQ(listed_ids(pool[0]), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(listed_ids(pool[1]), (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(listed_ids(pool[2]), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(pool[0].similarities[0].first, 0.0);
    EXPECT_EQ(pool[1].similarities[0].first, 0.0);
}

TEST(RemoveWorst, EmptyPoolIsLeftAlone) {
    MemberPool pool;
    compute_scores(pool);
    remove_worst(pool);
    EXPECT_TRUE(pool.empty());
}

TEST(BestMember, LowestObjectiveFirstOfEquals) {
    std::uint64_t next_id = 0;
    MemberPool pool;
    add_member(pool, {1}, 9, next_id);
    add_member(pool, {2}, 4, next_id);
    add_member(pool, {3}, 4, next_id);
    add_member(pool, {4}, 6, next_id);
    EXPECT_EQ(best_member(pool).id, 1u);

    try {
        // An empty pool throws instead of returning a member.
        best_member(MemberPool{});
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Population is empty");
    }
}

TEST(ContainsSolution, MatchesEqualSetsOnly) {
    std::uint64_t next_id = 0;
    MemberPool pool;
    EXPECT_FALSE(contains_solution({}, pool));
    add_member(pool, {3, 1, 2}, 9, next_id);
    EXPECT_TRUE(contains_solution({1, 2, 3}, pool));
    EXPECT_FALSE(contains_solution({1, 2}, pool));
    EXPECT_FALSE(contains_solution({1, 2, 3, 4}, pool));
    // An empty set matches only a member whose set is empty, not every pool.
    EXPECT_FALSE(contains_solution({}, pool));
    add_member(pool, {}, 9, next_id);
    EXPECT_TRUE(contains_solution({}, pool));
}

TEST(AddMemberAndTrim, RemovesAtMostOneMember) {
    std::uint64_t next_id = 0;
    MemberPool pool;
    for (int i = 0; i < 3; ++i) {
        add_member_and_trim(pool, {i}, 10 + i, 3, next_id);
    }
    // With the limit of 3 the pool never goes over, so nothing is trimmed.
    EXPECT_EQ(pool.size(), 3u);

    // Already above the limit of 1: one call still takes out one member.
    add_member_and_trim(pool, {7}, 1, 1, next_id);
    // The four similarities are all 0, so the similarity ranks follow pool order. The scores are
    // 1.7, 2.7, 3.7 and 1.9 (for the new objective-1 member), so id 2 leaves and the pool stays
    // above the limit.
    EXPECT_EQ(ids_of(pool), (std::vector<std::uint64_t>{0, 1, 3}));
}

}  // namespace
}  // namespace vizizi
