/*
 * Turns a seed, a stream number and an index into a SplitMix64 state, then draws 64-bit values
 * from it and shapes them into bounded integers, chances, digit strings and weighted picks. Every
 * shaping method draws through below(), which draws through next(), so what one object gives
 * depends only on its three keys and the calls made on it.
 */
#include "demo/DemoRandom.h"

namespace {

std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

DemoRandom::DemoRandom(std::uint64_t seed, std::uint64_t stream, std::uint64_t index)
    : m_state(mix(mix(seed) ^ mix(stream * 0x9E3779B97F4A7C15ULL + 1)) ^ mix(index + 0x632BE59BD9B4E019ULL))
{
}

std::uint64_t DemoRandom::next()
{
    m_state += 0x9E3779B97F4A7C15ULL;
    return mix(m_state);
}

int DemoRandom::below(int bound)
{
    // Rejection of the uneven tail keeps every value equally likely.
    const std::uint64_t range = std::uint64_t(bound);
    // limit is the largest multiple of range not above UINT64_MAX; for bound 10 a draw at or above
    // it is drawn again, which is very rare for small bounds.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % range;
    std::uint64_t v;
    do {
        v = next();
    } while (v >= limit);
    return int(v % range);
}

int DemoRandom::between(int low, int high)
{
    return low + below(high - low + 1);
}

bool DemoRandom::chance(int percent)
{
    return below(100) < percent;
}

bool DemoRandom::chancePerMille(int perMille)
{
    return below(1000) < perMille;
}

QString DemoRandom::digits(int count)
{
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + below(10));
    return out;
}

int DemoRandom::weighted(const QList<int> &weights)
{
    int total = 0;
    for (int w : weights)
        total += w;
    // Walks the weights, subtracting each from r: for { 60, 30, 10 } and r = 75, 75 is not below
    // 60 and leaves 15, and 15 < 30 returns 1.
    int r = below(total);
    for (int i = 0; i < weights.size(); ++i) {
        if (r < weights[i])
            return i;
        r -= weights[i];
    }
    return int(weights.size()) - 1;
}
