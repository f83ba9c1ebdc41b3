#pragma once

#include <QList>
#include <QString>
#include <cstdint>

// The demo clinic's source of made-up values: a SplitMix64 sequence with its
// own distributions, so that a seed gives the same values with any compiler
// and library. Independent streams (one per directory, one per person) are
// keyed by numbers, so that adding a step never changes what others make.
class DemoRandom
{
public:
    DemoRandom(std::uint64_t seed, std::uint64_t stream, std::uint64_t index = 0);

    std::uint64_t next();
    int below(int bound);              // 0 .. bound - 1; bound > 0
    int between(int low, int high);    // low .. high, both included
    bool chance(int percent);          // true in percent cases of a hundred
    bool chancePerMille(int perMille); // true in perMille cases of a thousand
    QString digits(int count);         // count decimal digits, the first may be 0
    // An index into weights (non-negative, not all zero), in proportion to them.
    int weighted(const QList<int> &weights);

private:
    std::uint64_t m_state;
};

// Streams of the demo generator; a new kind of made-up data takes a new number.
enum class DemoStream : std::uint64_t {
    Clinic = 1,
    Staff,
    Tariffs,
    Standards,
    Insurers,
    Registry,
    FundFiles,
    Population,  // one stream per person: index = the person's number
    Coupons,     // one stream per coupon of a demo month: index = the coupon's number
    Cases,       // one stream per block of coupons that may be the visits of one case
    CouponKinds, // one stream per coupon (and per case block) of a demo month: its payment kind, answers
    // What the regional system and the fund send the clinic: index = the package or answer.
    // Numbered apart so that streams added above never take its number.
    Rmis = 64,
};
