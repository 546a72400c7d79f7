// MulDiv: scaling with a 64-bit intermediate product.
#include <windows.h>

#include <climits>

// Multiplies in 64 bits, divides the unsigned magnitudes and puts the sign back last, so that -5 *
// 1 / 2 gives -3 just as 5 * 1 / 2 gives 3.
extern "C" int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  long long product = static_cast<long long>(nNumber) * nNumerator;
  bool negative = (product < 0) != (nDenominator < 0);
  // Magnitudes fit: |product| <= 2^62 and |denominator| <= 2^31.
  long long denominator = nDenominator;
  unsigned long long magnitude = product < 0 ? 0ULL - static_cast<unsigned long long>(product) : product;
  unsigned long long divisor = denominator < 0 ? 0ULL - static_cast<unsigned long long>(denominator) : denominator;
  unsigned long long quotient = (magnitude + divisor / 2) / divisor;  // halves round away from zero
  if (negative) {
    // A negative result may have the magnitude 2147483648, one more than a positive one, because
    // INT_MIN fits in an int.
    if (quotient > static_cast<unsigned long long>(INT_MAX) + 1) return -1;
    return static_cast<int>(0LL - static_cast<long long>(quotient));
  }
  if (quotient > static_cast<unsigned long long>(INT_MAX)) return -1;
  return static_cast<int>(quotient);
}
