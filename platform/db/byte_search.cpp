#include "byte_search.h"

#include <cstdint>
#include <cstring>

namespace db {
namespace {

constexpr std::size_t kLanes = 16;
typedef unsigned char Lanes __attribute__((vector_size(kLanes)));

Lanes load(const char* at) {
    Lanes lanes;
    std::memcpy(&lanes, at, kLanes);
    return lanes;
}

Lanes splat(char c) {
    Lanes lanes;
    for (std::size_t i = 0; i < kLanes; ++i) lanes[i] = static_cast<unsigned char>(c);
    return lanes;
}

template <typename Vector>
bool anyLane(Vector lanes) {
    static_assert(sizeof lanes == kLanes);
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, kLanes);
    return (halves[0] | halves[1]) != 0;
}

}  // namespace

bool holdsBytes(std::string_view text, std::string_view sought) {
    const std::size_t size = sought.size();
    if (size == 1) return std::memchr(text.data(), sought[0], text.size()) != nullptr;
    if (text.size() < size) return false;
    // Sixteen places at a time are tried on two bytes of the sought ones, and only where both
    // agree on the rest. In UTF-8 the second and the last byte are a character's trailing bytes,
    // which vary far more than the few lead bytes all CJK characters share.
    const std::size_t a = size > 2 ? 1 : 0, b = size - 1;
    const Lanes first = splat(sought[a]), last = splat(sought[b]);
    const char* p = text.data();
    const std::size_t places = text.size() - size + 1;
    std::size_t at = 0;
    for (; at + kLanes <= places; at += kLanes) {
        const auto both = (load(p + at + a) == first) & (load(p + at + b) == last);
        if (!anyLane(both)) continue;
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            if (both[lane] && std::memcmp(p + at + lane, sought.data(), size) == 0) return true;
    }
    for (; at < places; ++at)
        if (p[at + a] == sought[a] && p[at + b] == sought[b] &&
            std::memcmp(p + at, sought.data(), size) == 0)
            return true;
    return false;
}

}  // namespace db
