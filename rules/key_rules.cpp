#include "rules/key_rules.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define XORDECODE_HAVE_SSE2 1
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define XORDECODE_HAVE_AVX2_DISPATCH 1
#include <immintrin.h>
#endif
#endif

namespace decoding {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void ThrowConversionError(std::string_view keyText) {
  std::string message = "'$";
  message.append(keyText);
  message.append("' is not a valid integer value");
  throw ConversionError(message);
}

void XorTail(std::uint8_t* p, std::size_t n, std::uint8_t keyByte) noexcept {
  std::uint64_t pattern = 0x0101010101010101ULL * keyByte;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    word ^= pattern;
    std::memcpy(p, &word, 8);
  }
  for (; n > 0; --n, ++p) *p = static_cast<std::uint8_t>(*p ^ keyByte);
}

#if defined(XORDECODE_HAVE_SSE2)
// Four independent 16-byte lanes per step keep both load ports busy.
std::size_t XorSse2(std::uint8_t* p, std::size_t n, std::uint8_t keyByte) noexcept {
  const __m128i key = _mm_set1_epi8(static_cast<char>(keyByte));
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    __m128i* v = reinterpret_cast<__m128i*>(p + i);
    __m128i a = _mm_loadu_si128(v);
    __m128i b = _mm_loadu_si128(v + 1);
    __m128i c = _mm_loadu_si128(v + 2);
    __m128i d = _mm_loadu_si128(v + 3);
    _mm_storeu_si128(v, _mm_xor_si128(a, key));
    _mm_storeu_si128(v + 1, _mm_xor_si128(b, key));
    _mm_storeu_si128(v + 2, _mm_xor_si128(c, key));
    _mm_storeu_si128(v + 3, _mm_xor_si128(d, key));
  }
  for (; i + 16 <= n; i += 16) {
    __m128i* v = reinterpret_cast<__m128i*>(p + i);
    _mm_storeu_si128(v, _mm_xor_si128(_mm_loadu_si128(v), key));
  }
  return i;
}
#endif

#if defined(XORDECODE_HAVE_AVX2_DISPATCH)
__attribute__((target("avx2"))) std::size_t XorAvx2(std::uint8_t* p, std::size_t n,
                                                    std::uint8_t keyByte) noexcept {
  const __m256i key = _mm256_set1_epi8(static_cast<char>(keyByte));
  std::size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    __m256i* v = reinterpret_cast<__m256i*>(p + i);
    __m256i a = _mm256_loadu_si256(v);
    __m256i b = _mm256_loadu_si256(v + 1);
    __m256i c = _mm256_loadu_si256(v + 2);
    __m256i d = _mm256_loadu_si256(v + 3);
    _mm256_storeu_si256(v, _mm256_xor_si256(a, key));
    _mm256_storeu_si256(v + 1, _mm256_xor_si256(b, key));
    _mm256_storeu_si256(v + 2, _mm256_xor_si256(c, key));
    _mm256_storeu_si256(v + 3, _mm256_xor_si256(d, key));
  }
  for (; i + 32 <= n; i += 32) {
    __m256i* v = reinterpret_cast<__m256i*>(p + i);
    _mm256_storeu_si256(v, _mm256_xor_si256(_mm256_loadu_si256(v), key));
  }
  return i;
}

bool CpuHasAvx2() noexcept {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

std::int32_t ParseKeyText(std::string_view keyText) {
  if (keyText.empty()) ThrowConversionError(keyText);
  std::uint32_t value = 0;
  for (char c : keyText) {
    int digit = HexDigitValue(c);
    // The value so far must leave room for one more digit in 32 bits.
    if (digit < 0 || value > 0x0FFFFFFFu) ThrowConversionError(keyText);
    value = value * 16u + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::int32_t>(value);
}

void XorBytes(std::span<std::uint8_t> buffer, std::uint8_t keyByte) noexcept {
  std::uint8_t* p = buffer.data();
  std::size_t n = buffer.size();
  std::size_t done = 0;
#if defined(XORDECODE_HAVE_AVX2_DISPATCH)
  if (CpuHasAvx2()) done = XorAvx2(p, n, keyByte);
#endif
#if defined(XORDECODE_HAVE_SSE2)
  done += XorSse2(p + done, n - done, keyByte);
#endif
  XorTail(p + done, n - done, keyByte);
}

}  // namespace decoding
