// A slow GF(2^8) written for the tests from the field's definition (shift and
// add modulo x^8 + x^4 + x^3 + x^2 + 1), to check the codec's tables and
// kernels against something that shares no code with them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace gf256ref {

inline uint8_t mul(uint8_t a, uint8_t b) {
  unsigned product = 0;
  unsigned x = a;
  for (unsigned y = b; y; y >>= 1) {
    if (y & 1) product ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  return uint8_t(product);
}

inline uint8_t power(uint8_t base, int exponent) {
  uint8_t r = 1;
  for (int i = 0; i < exponent; ++i) r = mul(r, base);
  return r;
}

inline uint8_t inverse(uint8_t a) {
  for (int b = 1; b < 256; ++b)
    if (mul(a, uint8_t(b)) == 1) return uint8_t(b);
  throw std::invalid_argument("0 has no inverse");
}

// (rows x inner) times (inner x cols).
inline std::vector<uint8_t> multiply(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int rows,
                                     int inner, int cols) {
  std::vector<uint8_t> out(size_t(rows * cols), 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      uint8_t sum = 0;
      for (int i = 0; i < inner; ++i) sum ^= mul(a[size_t(r * inner + i)], b[size_t(i * cols + c)]);
      out[size_t(r * cols + c)] = sum;
    }
  return out;
}

// Plain Gauss-Jordan on [A | I]; throws when A is singular.
inline std::vector<uint8_t> invert(std::vector<uint8_t> a, int n) {
  std::vector<uint8_t> inv(size_t(n * n), 0);
  for (int i = 0; i < n; ++i) inv[size_t(i * n + i)] = 1;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    while (pivot < n && a[size_t(pivot * n + col)] == 0) ++pivot;
    if (pivot == n) throw std::invalid_argument("singular");
    for (int c = 0; c < n; ++c) {
      std::swap(a[size_t(col * n + c)], a[size_t(pivot * n + c)]);
      std::swap(inv[size_t(col * n + c)], inv[size_t(pivot * n + c)]);
    }
    uint8_t scale = inverse(a[size_t(col * n + col)]);
    for (int c = 0; c < n; ++c) {
      a[size_t(col * n + c)] = mul(a[size_t(col * n + c)], scale);
      inv[size_t(col * n + c)] = mul(inv[size_t(col * n + c)], scale);
    }
    for (int r = 0; r < n; ++r) {
      uint8_t f = a[size_t(r * n + col)];
      if (r == col || f == 0) continue;
      for (int c = 0; c < n; ++c) {
        a[size_t(r * n + c)] ^= mul(f, a[size_t(col * n + c)]);
        inv[size_t(r * n + c)] ^= mul(f, inv[size_t(col * n + c)]);
      }
    }
  }
  return inv;
}

// Rows k .. k+m-1 of V * (top k x k of V)^-1, V[r][c] = r^c (0^0 = 1).
inline std::vector<uint8_t> parityMatrix(int k, int m) {
  int n = k + m;
  std::vector<uint8_t> v(size_t(n * k));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < k; ++c) v[size_t(r * k + c)] = power(uint8_t(r), c);
  std::vector<uint8_t> top(v.begin(), v.begin() + k * k);
  std::vector<uint8_t> e = multiply(v, invert(top, k), n, k, k);
  return std::vector<uint8_t>(e.begin() + k * k, e.end());
}

}  // namespace gf256ref
