// GF(2^8) field tables and the bulk multiply kernels behind the Reed-Solomon
// codec. The codec picks the fastest kernel the processor has when the tables
// are built; tests select each one to prove that all give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {
namespace gf256 {

struct Tables {
  // exp[i] = 2^i for i = 0 .. 254, repeated at 255 .. 509 so that a sum of
  // two logarithms needs no reduction.
  uint8_t exp[510];
  uint8_t log[256];  // log[0] = 255, which no power has
  uint8_t inv[256];  // inv[0] = 0
  uint8_t mul[256][256];
  // c * x for the low and the high nibble of x, each 16 entries written twice
  // so that one 32-byte load serves a 256-bit shuffle.
  alignas(32) uint8_t nibbleLo[256][32];
  alignas(32) uint8_t nibbleHi[256][32];
  // Multiplication by c as an 8x8 bit matrix for the affine instruction.
  uint64_t affine[256];
};

// Valid once rsInitTables has returned.
extern Tables tables;
void buildTables(Tables& t);

enum class Kernel { Scalar, Ssse3, Avx2, Gfni };

// The fastest kernel this processor runs (tables built, kernel chosen).
Kernel bestKernel();
// For tests: false (and no change) when the processor cannot run `kernel`.
bool useKernel(Kernel kernel);
Kernel currentKernel();

void addMul(uint8_t* destination, const uint8_t* source, uint8_t c, size_t length);
void codeShards(const uint8_t* rows, const uint8_t* const* inputs, uint8_t* const* outputs, int inputCount,
                int outputCount, size_t blockSize);

}  // namespace gf256
}  // namespace kiv
