#include "report/record_crc.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace fctreport
{
namespace
{

constexpr std::string_view kCrcMember = ",\"crc\":\"";
// `,"crc":"` + 8 hex digits + `"}`
constexpr std::size_t kTailBytes = kCrcMember.size() + 8 + 2;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// zlib's CRC, going on from `crc` (a CRC zlib returned, 0 to start).
std::uint32_t ZlibCrc32(std::uint32_t crc, const char *bytes, std::size_t size)
{
    // zlib takes lengths as unsigned int: feed a long run in pieces.
    while (size > 0) {
        std::size_t piece = std::min<std::size_t>(size, 1u << 30);
        crc = static_cast<std::uint32_t>(
            crc32(crc, reinterpret_cast<const Bytef *>(bytes), static_cast<uInt>(piece)));
        bytes += piece;
        size -= piece;
    }
    return crc;
}

#if defined(__x86_64__)

// The CRC's polynomial lets a carry-less multiplier fold 16 bytes at a time
// onto bytes further on (x^n mod P moves a block n bits along), so a line
// costs a few instructions for every 64 bytes instead of several a byte.
// Everything is in the register's bit-reflected order; a constant that
// multiplies is x^n mod P reflected into 33 bits.
constexpr std::uint32_t kPolynomial = 0x04c11db7; // P(x) but its x^32

constexpr std::uint64_t Reflect(std::uint64_t value, int bits)
{
    std::uint64_t reflected = 0;
    for (int i = 0; i < bits; ++i)
        reflected |= (value >> i & 1) << (bits - 1 - i);
    return reflected;
}

constexpr std::uint64_t XPowerModP(int n)
{
    std::uint32_t remainder = 1;
    for (int i = 0; i < n; ++i)
        remainder = remainder << 1 ^ (remainder & 0x80000000u ? kPolynomial : 0);
    return Reflect(remainder, 32) << 1;
}

// x^64 / P, rounded down: Barrett's reduction divides by P with it.
constexpr std::uint64_t BarrettQuotient()
{
    std::uint64_t remainder = 0;
    std::uint64_t quotient = 0;
    for (int degree = 64; degree >= 0; --degree) {
        remainder = remainder << 1 | (degree == 64 ? 1 : 0);
        bool subtract = remainder >> 32 & 1;
        remainder ^= subtract ? (std::uint64_t{1} << 32 | kPolynomial) : 0;
        quotient = quotient << 1 | (subtract ? 1 : 0);
    }
    return Reflect(quotient, 33);
}

constexpr std::uint64_t kFold512Low = XPowerModP(4 * 128 + 32);
constexpr std::uint64_t kFold512High = XPowerModP(4 * 128 - 32);
constexpr std::uint64_t kFold128Low = XPowerModP(128 + 32);
constexpr std::uint64_t kFold128High = XPowerModP(128 - 32);
constexpr std::uint64_t kFold64 = XPowerModP(64);
constexpr std::uint64_t kQuotient = BarrettQuotient();
constexpr std::uint64_t kReflectedP = Reflect(std::uint64_t{1} << 32 | kPolynomial, 33);

#define FCT_CLMUL __attribute__((target("pclmul")))

FCT_CLMUL __m128i Load(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// `x`, `bits` before `next`, moved onto it: its low half times x^(bits+32)
// and its high half times x^(bits-32), as `constants` holds them.
FCT_CLMUL __m128i Fold(__m128i x, __m128i constants, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00),
                                       _mm_clmulepi64_si128(x, constants, 0x11)),
                         next);
}

// The CRC register for `bytes` (at least 64 of them) from `state`, and
// the bytes after the last whole 16 left for the caller.
FCT_CLMUL std::uint32_t FoldedState(const char *&bytes, std::size_t &size, std::uint32_t state)
{
    const __m128i fold512 = _mm_set_epi64x(kFold512High, kFold512Low);
    const __m128i fold128 = _mm_set_epi64x(kFold128High, kFold128Low);
    __m128i x0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x1 = Load(bytes + 16);
    __m128i x2 = Load(bytes + 32);
    __m128i x3 = Load(bytes + 48);
    for (bytes += 64, size -= 64; size >= 64; bytes += 64, size -= 64) {
        x0 = Fold(x0, fold512, Load(bytes));
        x1 = Fold(x1, fold512, Load(bytes + 16));
        x2 = Fold(x2, fold512, Load(bytes + 32));
        x3 = Fold(x3, fold512, Load(bytes + 48));
    }
    __m128i x = Fold(Fold(Fold(x0, fold128, x1), fold128, x2), fold128, x3);
    for (; size >= 16; bytes += 16, size -= 16)
        x = Fold(x, fold128, Load(bytes));

    // 128 bits to 96: the low half times x^96 onto the high half.
    __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(x, fold128, 0x10), _mm_srli_si128(x, 8));
    // 96 to 64: the low 32 bits times x^64 onto the rest.
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i u = _mm_xor_si128(
        _mm_clmulepi64_si128(_mm_and_si128(t, low32), _mm_set_epi64x(0, kFold64), 0x00),
        _mm_srli_si128(t, 4));
    // 64 to 32 by Barrett: u mod P = u - (u / P) * P.
    const __m128i barrett = _mm_set_epi64x(kQuotient, kReflectedP);
    __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(u, low32), barrett, 0x10), low32);
    __m128i r = _mm_xor_si128(u, _mm_clmulepi64_si128(q, barrett, 0x00));
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(_mm_cvtsi128_si64(r)) >> 32);
}

#undef FCT_CLMUL

#endif

} // namespace

std::uint32_t Crc32(std::string_view bytes)
{
    const char *data = bytes.data();
    std::size_t size = bytes.size();
    std::uint32_t crc = 0;
#if defined(__x86_64__)
    static const bool kCarryLessMultiply = __builtin_cpu_supports("pclmul");
    if (kCarryLessMultiply && size >= 64)
        crc = ~FoldedState(data, size, 0xffffffffu);
#endif
    return ZlibCrc32(crc, data, size);
}

bool LineCrcMatches(std::string_view line, std::string &why)
{
    const char *tail = line.size() > kTailBytes ? line.data() + line.size() - kTailBytes : nullptr;
    if (tail == nullptr || std::memcmp(tail, kCrcMember.data(), kCrcMember.size()) != 0 ||
        std::memcmp(tail + kTailBytes - 2, "\"}", 2) != 0) {
        why = "no CRC member at the end of the line";
        return false;
    }
    std::uint32_t stated = 0;
    for (const char *c = tail + kCrcMember.size(); c < tail + kCrcMember.size() + 8; ++c) {
        int digit = HexDigit(*c);
        if (digit < 0) {
            why = "the CRC is not 8 lower-case hex digits";
            return false;
        }
        stated = stated << 4 | static_cast<std::uint32_t>(digit);
    }
    if (Crc32(line.substr(0, line.size() - kTailBytes)) != stated) {
        why = "CRC does not match";
        return false;
    }
    return true;
}

std::string SealLine(std::string_view prefix)
{
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc32(prefix)));
    std::string line(prefix);
    line += kCrcMember;
    line += crc;
    line += "\"}";
    return line;
}

} // namespace fctreport
