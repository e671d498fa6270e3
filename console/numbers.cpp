#include "console/numbers.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace pp {

void raise(int code) { throw RuntimeError{code}; }

Single store(Real x) {
  if (std::isnan(x)) raise(kOverflow);
  const auto f = static_cast<Single>(x);  // rounds to nearest, halves to even
  if (std::isinf(f)) raise(kOverflow);
  return f;
}

Real floorInt(Real x) { return std::floor(x); }
Real truncInt(Real x) { return std::trunc(x); }

int roundInt(Real x) {
  if (std::isnan(x)) raise(kOverflow);
  const Real r = std::nearbyint(x);  // the default rounding mode: nearest, halves to even
  if (r < -32768 || r > 32767) raise(kOverflow);
  return static_cast<int>(r);
}

// ---- The number format -----------------------------------------------------------------------

std::string formatNumber(Real x) {
  if (std::isnan(x) || std::isinf(x)) raise(kOverflow);
  std::string out(1, x < 0 ? '-' : ' ');
  const Real m = std::fabs(x);
  constexpr Real kTwo52 = 4503599627370496.0L;
  if (m == 0) {
    out += '0';
  } else if (m < kTwo52 && m == std::floor(m)) {
    out += std::to_string(static_cast<std::uint64_t>(m));
  } else {
    // 16 significant digits, rounded halves to even by the C library on the exact value.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Le", m);
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') digits += *p;
    const int e10 = std::atoi(p + 1);  // decimal exponent of the first digit
    const int k = e10 - 15;            // |x| = D x 10^k
    auto trimFraction = [](std::string s) {
      const auto point = s.find('.');
      if (point == std::string::npos) return s;
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
      return s;
    };
    if (k == 0) {
      out += digits;
    } else if (k >= -16 && k <= -1) {
      const auto whole = static_cast<std::size_t>(16 + k);
      out += trimFraction(digits.substr(0, whole) + "." + digits.substr(whole));
    } else {
      out += trimFraction(digits.substr(0, 1) + "." + digits.substr(1));
      char ex[16];
      std::snprintf(ex, sizeof ex, "E%c%03d", e10 < 0 ? '-' : '+', std::abs(e10));
      out += ex;
    }
  }
  out += ' ';
  return out;
}

// ---- Reading a number ------------------------------------------------------------------------

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

Real parseBased(std::string_view t, std::size_t i) {
  int base = 8;
  if (i < t.size()) {
    switch (t[i]) {
      case 'H': case 'h': base = 16; ++i; break;
      case 'O': case 'o': case 'Q': case 'q': base = 8; ++i; break;
      case 'B': case 'b': base = 2; ++i; break;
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
  return value > 32767 ? value - 65536 : value;
}

Real powerOfTen(int n) {  // 10^n by squaring, in extended precision
  Real result = 1, base = 10;
  for (unsigned e = static_cast<unsigned>(n); e; e >>= 1, base *= base)
    if (e & 1) result *= base;
  return result;
}

}  // namespace

Real parseNumber(std::string_view t) {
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
  Real value = static_cast<Real>(mantissa);
  value = shift >= 0 ? value * powerOfTen(shift) : value / powerOfTen(-shift);
  return negative ? -value : value;
}

// ---- Texts -----------------------------------------------------------------------------------

void appendText(std::string& to, std::string_view more) {
  if (to.size() + more.size() > kMaxText) raise(kTextTooLong);
  to.append(more);
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperAscii(c);
  return out;
}

}  // namespace pp

namespace pp {
Single storeTyped(Real x) {
  const auto f = static_cast<Single>(x);
  return std::isfinite(f) ? f : 0.0f;
}
}  // namespace pp
