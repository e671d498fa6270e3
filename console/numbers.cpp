// The program's number rules on its working type Real; the rules themselves are written once,
// for both forms of the working type, in console/number_rules.hpp.
#include "console/numbers.hpp"

#include "console/number_rules.hpp"

namespace pp {

void raise(int code) { throw RuntimeError{code}; }

using Rules = NumberRules<Real>;

Single store(Real x) { return Rules::store(x); }
Single storeTyped(Real x) { return Rules::storeTyped(x); }
Real floorInt(Real x) { return Rules::floorInt(x); }
Real truncInt(Real x) { return Rules::truncInt(x); }
int roundInt(Real x) { return Rules::roundInt(x); }
std::string formatNumber(Real x) { return Rules::formatNumber(x); }
Real parseNumber(std::string_view text) { return Rules::parseNumber(text); }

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
