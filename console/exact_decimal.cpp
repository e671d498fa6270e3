// A binary number to 16 decimal digits through exact whole numbers of a fixed size: the value
// m x 2^e2 scaled by a power of ten is a fraction N / D of whole numbers, and its quotient and
// remainder give the digits and the rounding.
#include "console/exact_decimal.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pp {
namespace {

// ---- Whole numbers of up to 12 288 bits ----------------------------------------------------

// The largest numbers met: for the smallest values m x 5^s with s up to 15 + 4952 (under 11 600
// bits), for the largest m x 2^t with t up to 16320 - 4917 (under 11 500 bits); their divisors
// and the divisor shifted up to the numerator are no longer.
constexpr int kLimbs = 384;

// A whole number in 32-bit limbs, lowest first.
class Big {
 public:
  explicit Big(std::uint64_t v) {
    limb_[0] = static_cast<std::uint32_t>(v);
    limb_[1] = static_cast<std::uint32_t>(v >> 32);
    size_ = 2;
    trim();
  }

  // The number of bits up to the leading one (0 for zero).
  int bits() const { return size_ == 0 ? 0 : 32 * size_ - std::countl_zero(limb_[size_ - 1]); }

  // Multiplies by f.
  void multiply(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      carry += std::uint64_t{limb_[i]} * f;
      limb_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) {
      grow(size_ + 1);
      limb_[size_++] = static_cast<std::uint32_t>(carry);
    }
  }

  // Multiplies by 2^n.
  void shiftLeft(int n) {
    if (size_ == 0 || n == 0) return;
    const int whole = n / 32, part = n % 32;
    const int size = size_ + whole + 1;
    grow(size);
    for (int i = size - 1; i >= whole; --i) {
      const int from = i - whole;
      const std::uint64_t pair = (std::uint64_t{at(from)} << 32) | at(from - 1);
      limb_[i] = static_cast<std::uint32_t>(pair >> (32 - part));
    }
    for (int i = 0; i < whole; ++i) limb_[i] = 0;
    size_ = size;
    trim();
  }

  // Halves, dropping the lowest bit.
  void shiftRightOne() {
    for (int i = 0; i < size_; ++i) limb_[i] = (limb_[i] >> 1) | (at(i + 1) << 31);
    trim();
  }

  // Subtracts o, which is not larger.
  void subtract(const Big& o) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::int64_t d = std::int64_t{limb_[i]} - o.at(i) - borrow;
      borrow = d < 0;
      limb_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    trim();
  }

  // -1, 0 or 1 as a is below, equal to or above b.
  friend int compare(const Big& a, const Big& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i)
      if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
    return 0;
  }

 private:
  std::array<std::uint32_t, kLimbs> limb_{};  // those from size_ up are 0 or stale, never read
  int size_;                                  // limbs in use, the top one nonzero

  std::uint32_t at(int i) const { return i >= 0 && i < size_ ? limb_[i] : 0; }
  void trim() {
    while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
  }
  // The bound above is worked out for the values decimal16Of takes; past it is a fault.
  static void grow(int size) {
    if (size > kLimbs) std::abort();
  }
};

// Multiplies x by 5^n.
void multiplyByPowerOfFive(Big& x, int n) {
  constexpr std::uint32_t kFive13 = 1220703125;  // the largest power of 5 in 32 bits
  for (; n >= 13; n -= 13) x.multiply(kFive13);
  std::uint32_t f = 1;
  for (; n > 0; --n) f *= 5;
  x.multiply(f);
}

// ---- The quotient ------------------------------------------------------------------------------

struct Quotient {
  std::uint64_t q;  // the whole part of N / D; all ones when it would not fit in 64 bits
  int half;         // -1, 0 or 1 as the remainder lies below, at or above D / 2
};

// N / D by long division, one bit of the quotient at a time; D nonzero.
Quotient divide(Big n, const Big& d) {
  const int shift = n.bits() - d.bits();
  if (shift >= 64) return {~std::uint64_t{0}, 0};
  std::uint64_t q = 0;
  if (shift >= 0) {
    Big step = d;
    step.shiftLeft(shift);
    for (int i = shift; i >= 0; --i) {
      if (compare(n, step) >= 0) {
        n.subtract(step);
        q |= std::uint64_t{1} << i;
      }
      step.shiftRightOne();
    }
  }
  n.shiftLeft(1);  // twice the remainder
  return {q, compare(n, d)};
}

}  // namespace

// ---- 16 digits -------------------------------------------------------------------------------

Decimal16 decimal16Of(std::uint64_t m, int e2) {
  constexpr std::uint64_t kLow = 1000000000000000;  // 10^15
  constexpr std::uint64_t kHigh = kLow * 10;
  // The decimal exponent of the first digit, from the binary one; then made exact.
  const int top = 63 - std::countl_zero(m) + e2;  // 2^top <= m x 2^e2 < 2^(top + 1)
  int e10 = static_cast<int>(std::floor(top * 0.30102999566398120));
  for (;;) {
    // m x 2^e2 x 10^s = m x 5^s x 2^(e2 + s), with the negative powers put in the divisor.
    const int s = 15 - e10, t = e2 + s;
    Big n(m), d(1);
    multiplyByPowerOfFive(s >= 0 ? n : d, std::abs(s));
    if (t >= 0) n.shiftLeft(t);
    else d.shiftLeft(-t);
    Quotient r = divide(n, d);
    if (r.q >= kHigh) {
      ++e10;
    } else if (r.q < kLow) {
      --e10;
    } else {
      if (r.half > 0 || (r.half == 0 && (r.q & 1))) ++r.q;
      if (r.q == kHigh) {  // 9.999...95 rounds up to the next power of ten
        r.q = kLow;
        ++e10;
      }
      return Decimal16{std::to_string(r.q), e10};
    }
  }
}

}  // namespace pp
