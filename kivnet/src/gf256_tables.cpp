#include "kivnet/gf256_kernels.h"

namespace kiv {
namespace gf256 {

Tables tables;

namespace {

// The low byte of the field polynomial x^8 + x^4 + x^3 + x^2 + 1.
constexpr uint8_t kPolynomialLow = 0x1D;

uint8_t multiply(const Tables& t, uint8_t a, uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return t.exp[(t.log[a] + t.log[b]) % 255];
}

uint64_t affineMatrix(const Tables& t, uint8_t c) {
  // Row i of the matrix (held in byte 7 - i) selects the input bits whose
  // products with c have bit i set.
  uint64_t matrix = 0;
  for (int i = 0; i < 8; ++i) {
    uint8_t row = 0;
    for (int j = 0; j < 8; ++j)
      if ((t.mul[c][1u << j] >> i) & 1u) row |= uint8_t(1u << j);
    matrix |= uint64_t(row) << (8 * (7 - i));
  }
  return matrix;
}

}  // namespace

void buildTables(Tables& t) {
  uint8_t value = 1;
  for (int i = 0; i < 255; ++i) {
    t.exp[i] = value;
    bool carry = (value & 0x80) != 0;
    value = uint8_t(value << 1);
    if (carry) value ^= kPolynomialLow;
  }
  for (int i = 0; i < 255; ++i) t.log[t.exp[i]] = uint8_t(i);
  t.log[0] = 255;
  for (int i = 255; i < 510; ++i) t.exp[i] = t.exp[i - 255];

  t.inv[0] = 0;
  t.inv[1] = 1;
  for (int x = 2; x < 256; ++x) t.inv[x] = t.exp[255 - t.log[x]];

  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) t.mul[a][b] = multiply(t, uint8_t(a), uint8_t(b));

  for (int c = 0; c < 256; ++c) {
    for (int x = 0; x < 16; ++x) {
      t.nibbleLo[c][x] = t.nibbleLo[c][x + 16] = t.mul[c][x];
      t.nibbleHi[c][x] = t.nibbleHi[c][x + 16] = t.mul[c][x << 4];
    }
    t.affine[c] = affineMatrix(t, uint8_t(c));
  }
}

}  // namespace gf256
}  // namespace kiv
