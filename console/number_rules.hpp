// The number rules written once for any form of the working type T (console/real_ops.hpp):
// storing, the whole-number rules, the printed format and the reading of a typed number. The
// program uses them on Real (console/numbers.hpp); the tests also run them on both forms side
// by side.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/numbers.hpp"
#include "console/real_ops.hpp"

namespace pp {

template <class T>
struct NumberRules {
  using Ops = RealOps<T>;

  // ---- Storing and whole numbers -------------------------------------------------------------

  // Rounds to single precision; overflow for an undefined value or one beyond the single range.
  static Single store(const T& x) {
    if (Ops::isNan(x)) raise(kOverflow);
    const Single f = Ops::toSingle(x);
    if (std::isinf(f)) raise(kOverflow);
    return f;
  }

  // Like store, but a value beyond the single range, or undefined, counts as 0.
  static Single storeTyped(const T& x) {
    const Single f = Ops::toSingle(x);
    return std::isfinite(f) ? f : 0.0f;
  }

  static T floorInt(const T& x) { return Ops::floor(x); }
  static T truncInt(const T& x) { return Ops::trunc(x); }

  // Nearest, halves to even, within -32768 to 32767; overflow otherwise.
  static int roundInt(const T& x) {
    if (Ops::isNan(x)) raise(kOverflow);
    const T r = Ops::nearestEven(x);
    if (r < -32768 || r > 32767) raise(kOverflow);
    return static_cast<int>(r);
  }

  // ---- The number format ---------------------------------------------------------------------

  // Sign place, digits, trailing space; overflow for an infinite or undefined value.
  static std::string formatNumber(const T& x) {
    if (Ops::isNan(x) || Ops::isInf(x)) raise(kOverflow);
    std::string out(1, x < 0 ? '-' : ' ');
    const T m = Ops::abs(x);
    if (m == 0) {
      out += '0';
    } else if (m < T(4503599627370496.0) && m == Ops::floor(m)) {  // below 2^52, whole
      out += std::to_string(static_cast<std::uint64_t>(m));
    } else {
      const Decimal16 d = Ops::decimal16(m);
      const int k = d.exponent - 15;  // |x| = D x 10^k
      auto trimFraction = [](std::string s) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
      };
      if (k == 0) {
        out += d.digits;
      } else if (k >= -16 && k <= -1) {
        const auto whole = static_cast<std::size_t>(16 + k);
        out += trimFraction(d.digits.substr(0, whole) + "." + d.digits.substr(whole));
      } else {
        out += trimFraction(d.digits.substr(0, 1) + "." + d.digits.substr(1));
        // "E", the sign, at least three digits. Written out rather than through printf, which
        // would bring the C library's whole formatter into the page.
        std::string ex = std::to_string(std::abs(d.exponent));
        if (ex.size() < 3) ex.insert(0, 3 - ex.size(), '0');
        out += d.exponent < 0 ? "E-" : "E+";
        out += ex;
      }
    }
    out += ' ';
    return out;
  }

  // ---- Reading a number ----------------------------------------------------------------------

  // The leading numeric value of a text, 0 when there is none.
  static T parseNumber(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n')) ++i;
    if (i < t.size() && t[i] == '&') return parseBased(t, i + 1);

    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0, fractionDigits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
      if (digits < 19) mantissa = mantissa * 10 + static_cast<unsigned>(t[i] - '0');
    if (i < t.size() && t[i] == '.') {
      for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits, ++fractionDigits)
        if (digits < 19) mantissa = mantissa * 10 + static_cast<unsigned>(t[i] - '0');
    }
    if (digits == 0 || digits > 18) return 0;

    int exponent = 0;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
      ++i;
      bool expNegative = false;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
      bool any = false;
      for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        any = true;
        exponent = exponent * 10 + (t[i] - '0');
        if (exponent > 324) return 0;
      }
      if (!any) return 0;
      if (expNegative) exponent = -exponent;
    }
    const int shift = exponent - fractionDigits;
    if (shift > 306 || shift < -306) return 0;
    // The digits are exact (below 10^18 < 2^64); then one rounding per multiplication or
    // division, as the extended precision does it.
    T value = T(mantissa);
    value = shift >= 0 ? value * powerOfTen(shift) : value / powerOfTen(-shift);
    return negative ? T(-value) : value;
  }

 private:
  static int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
  }

  // "&H", "&O", "&Q", "&B" or "&" and octal digits: 0 to 65535, read as a signed 16-bit number.
  static T parseBased(std::string_view t, std::size_t i) {
    int base = 8;
    if (i < t.size()) {
      switch (t[i]) {
        case 'H':
        case 'h':
          base = 16;
          ++i;
          break;
        case 'O':
        case 'o':
        case 'Q':
        case 'q':
          base = 8;
          ++i;
          break;
        case 'B':
        case 'b':
          base = 2;
          ++i;
          break;
        default: break;  // "&" followed directly by digits is octal
      }
    }
    long value = 0;
    bool any = false;
    for (; i < t.size() && digitValue(t[i]) < base; ++i) {
      any = true;
      value = value * base + digitValue(t[i]);
      if (value > 65535) return 0;
    }
    if (!any) return 0;
    return T(value > 32767 ? value - 65536 : value);
  }

  // 10^n by squaring, every product rounded in the working type.
  static T powerOfTen(int n) {
    T result = 1, base = 10;
    for (unsigned e = static_cast<unsigned>(n); e; e >>= 1) {
      if (e & 1) result *= base;
      base *= base;
    }
    return result;
  }
};

}  // namespace pp
