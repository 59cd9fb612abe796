// MulDiv: a 64-bit intermediate product, rounded half away from zero.
#include <windows.h>

#include <climits>

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  long long product = static_cast<long long>(nNumber) * nNumerator;
  long long divisor = nDenominator;
  bool negative = (product < 0) != (divisor < 0);
  unsigned long long p = product < 0 ? 0ull - static_cast<unsigned long long>(product) : static_cast<unsigned long long>(product);
  unsigned long long d = divisor < 0 ? 0ull - static_cast<unsigned long long>(divisor) : static_cast<unsigned long long>(divisor);
  // Adding half the divisor to the magnitude rounds halves up: 7 * 1 / 2 gives (7 + 1) / 2 = 4,
  // and -7 gives -4.
  unsigned long long q = (p + d / 2) / d;
  // A negative result may be one larger in magnitude, which admits INT_MIN; anything beyond
  // returns -1.
  if (q > static_cast<unsigned long long>(INT_MAX) + (negative ? 1u : 0u)) return -1;
  return negative ? static_cast<int>(-static_cast<long long>(q)) : static_cast<int>(q);
}
