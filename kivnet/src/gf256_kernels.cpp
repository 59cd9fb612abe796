/*
 * Multiplies byte blocks in GF(256) and adds them by XOR, so that each output becomes the sum of
 * the inputs times the coefficients in its matrix row. useKernel stores the chosen implementation
 * in a shared atomic, which addMul and codeShards read on each call. The scalar and SSSE3 paths
 * take one input and output at a time; the AVX2 and GFNI paths sum up to four outputs in registers
 * and leave the last bytes to codeTail. Products come from the shared tables, so buildTables must
 * have filled them first.
 */
#include "kivnet/gf256_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kiv {
namespace gf256 {

namespace {

// Relaxed order is enough, as the value publishes no other data: a thread that still sees the old
// kernel computes the same bytes.
std::atomic<Kernel> current{Kernel::Scalar};

// ---- table look-ups in the coefficient's row, 16 bytes per step ----

void addMulScalar(uint8_t* d, const uint8_t* s, uint8_t c, size_t n) {
  // Adding zero times the source changes nothing, whereas mulScalar must still clear its
  // destination for a zero coefficient.
  if (c == 0) return;
  const uint8_t* row = tables.mul[c];
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (size_t k = 0; k < 16; ++k) d[i + k] ^= row[s[i + k]];
  for (; i < n; ++i) d[i] ^= row[s[i]];
}

void mulScalar(uint8_t* d, const uint8_t* s, uint8_t c, size_t n) {
  if (c == 0) {
    std::memset(d, 0, n);
    return;
  }
  const uint8_t* row = tables.mul[c];
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (size_t k = 0; k < 16; ++k) d[i + k] = row[s[i + k]];
  for (; i < n; ++i) d[i] = row[s[i]];
}

using MulFn = void (*)(uint8_t*, const uint8_t*, uint8_t, size_t);

// One output after another: the first input sets it, the others add to it.
void codeSequential(MulFn mul, MulFn addMulFn, const uint8_t* rows, const uint8_t* const* in, uint8_t* const* out,
                    int inCount, int outCount, size_t n) {
  for (int c = 0; c < inCount; ++c)
    for (int j = 0; j < outCount; ++j) {
      // The matrix is stored row by row, one row per output: with 3 inputs, output 1 and input 2
      // use rows[1 * 3 + 2], which is rows[5].
      uint8_t coef = rows[size_t(j) * inCount + c];
      if (c == 0)
        mul(out[j], in[c], coef, n);
      else
        addMulFn(out[j], in[c], coef, n);
    }
}

// The bytes from `from` on, for kernels that work in wide steps.
void codeTail(const uint8_t* rows, const uint8_t* const* in, uint8_t* const* out, int inCount, int outCount,
              size_t from, size_t n) {
  for (int j = 0; j < outCount; ++j) {
    const uint8_t* row = rows + size_t(j) * inCount;
    for (size_t i = from; i < n; ++i) {
      uint8_t acc = 0;
      for (int c = 0; c < inCount; ++c) acc ^= tables.mul[row[c]][in[c][i]];
      out[j][i] = acc;
    }
  }
}

// ---- nibble shuffles, 16 bytes per step ----

__attribute__((target("ssse3"))) inline __m128i mul16(__m128i x, uint8_t c) {
  // Multiplication distributes over XOR, so a product is the XOR of two 16-entry look-ups: for x =
  // 0xA7 they are c * 0x07 from nibbleLo[c][7] and c * 0xA0 from nibbleHi[c][10]. The shift works
  // on 64-bit lanes and pulls in bits from the neighbouring byte, which the mask removes. The
  // table loads need 16-byte alignment.
  const __m128i mask = _mm_set1_epi8(0x0f);
  __m128i lo = _mm_and_si128(x, mask);
  __m128i hi = _mm_and_si128(_mm_srli_epi64(x, 4), mask);
  __m128i tl = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.nibbleLo[c]));
  __m128i th = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.nibbleHi[c]));
  return _mm_xor_si128(_mm_shuffle_epi8(tl, lo), _mm_shuffle_epi8(th, hi));
}

__attribute__((target("ssse3"))) void addMulSsse3(uint8_t* d, const uint8_t* s, uint8_t c, size_t n) {
  if (c == 0) return;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_xor_si128(y, mul16(x, c)));
  }
  // At most 15 bytes remain; a wide load here would run past the end of the blocks.
  addMulScalar(d + i, s + i, c, n - i);
}

__attribute__((target("ssse3"))) void mulSsse3(uint8_t* d, const uint8_t* s, uint8_t c, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), mul16(x, c));
  }
  mulScalar(d + i, s + i, c, n - i);
}

// ---- 32 bytes per step, up to four outputs summed in registers so that
// every input block is read once per group of outputs ----

constexpr int kGroupOutputs = 4;

// G is a compile-time constant, so the accumulators form a fixed-size array and the loops over
// outputs can be unrolled. An output is stored only after all inputs of its 32-byte step are
// summed, so its old contents don't matter.
template <int G>
__attribute__((target("avx2"))) void codeGroupAvx2(const uint8_t* rows, const uint8_t* const* in,
                                                    uint8_t* const* out, int inCount, size_t steps) {
  const __m256i mask = _mm256_set1_epi8(0x0f);
  for (size_t step = 0; step < steps; ++step) {
    size_t pos = step * 32;
    __m256i acc[G];
    for (int j = 0; j < G; ++j) acc[j] = _mm256_setzero_si256();
    for (int c = 0; c < inCount; ++c) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[c] + pos));
      __m256i lo = _mm256_and_si256(x, mask);
      __m256i hi = _mm256_and_si256(_mm256_srli_epi64(x, 4), mask);
      for (int j = 0; j < G; ++j) {
        uint8_t coef = rows[size_t(j) * inCount + c];
        // The AVX2 shuffle looks up within each 128-bit half separately, which is why buildTables
        // repeats the 16 entries in bytes 16 to 31. These aligned loads need the rows on 32-byte
        // boundaries.
        __m256i tl = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.nibbleLo[coef]));
        __m256i th = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.nibbleHi[coef]));
        acc[j] = _mm256_xor_si256(acc[j], _mm256_xor_si256(_mm256_shuffle_epi8(tl, lo), _mm256_shuffle_epi8(th, hi)));
      }
    }
    for (int j = 0; j < G; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[j] + pos), acc[j]);
  }
}

template <int G>
__attribute__((target("avx2,gfni"))) void codeGroupGfni(const uint8_t* rows, const uint8_t* const* in,
                                                         uint8_t* const* out, int inCount, size_t steps) {
  for (size_t step = 0; step < steps; ++step) {
    size_t pos = step * 32;
    __m256i acc[G];
    for (int j = 0; j < G; ++j) acc[j] = _mm256_setzero_si256();
    for (int c = 0; c < inCount; ++c) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[c] + pos));
      for (int j = 0; j < G; ++j) {
        // The GFNI multiply instruction is fixed to the polynomial 0x11B, while these tables use
        // 0x11D. Multiplying by a constant is linear over bits, so an 8x8 bit matrix per
        // coefficient, applied by the affine instruction, gives the right product.
        __m256i matrix = _mm256_set1_epi64x(int64_t(tables.affine[rows[size_t(j) * inCount + c]]));
        acc[j] = _mm256_xor_si256(acc[j], _mm256_gf2p8affine_epi64_epi8(x, matrix, 0));
      }
    }
    for (int j = 0; j < G; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[j] + pos), acc[j]);
  }
}

using GroupFn = void (*)(const uint8_t*, const uint8_t* const*, uint8_t* const*, int, size_t);

// Splits the outputs into groups of four and a smaller last one: 6 outputs run groups[3] for
// outputs 0 to 3, then groups[1] for 4 and 5. The row pointer advances by whole matrix rows to
// match.
void codeGrouped(const GroupFn (&groups)[kGroupOutputs], const uint8_t* rows, const uint8_t* const* in,
                 uint8_t* const* out, int inCount, int outCount, size_t n) {
  size_t steps = n / 32;
  for (int first = 0; first < outCount; first += kGroupOutputs) {
    int count = std::min(kGroupOutputs, outCount - first);
    groups[count - 1](rows + size_t(first) * inCount, in, out + first, inCount, steps);
  }
  // With n = 100 the groups cover 3 steps, or 96 bytes, and the tail computes bytes 96 to 99 of
  // every output. Blocks under 32 bytes are done entirely here.
  codeTail(rows, in, out, inCount, outCount, steps * 32, n);
}

const GroupFn kAvx2Groups[kGroupOutputs] = {codeGroupAvx2<1>, codeGroupAvx2<2>, codeGroupAvx2<3>,
                                            codeGroupAvx2<4>};
const GroupFn kGfniGroups[kGroupOutputs] = {codeGroupGfni<1>, codeGroupGfni<2>, codeGroupGfni<3>,
                                            codeGroupGfni<4>};

bool supported(Kernel kernel) {
  __builtin_cpu_init();
  switch (kernel) {
    case Kernel::Scalar:
      return true;
    case Kernel::Ssse3:
      return __builtin_cpu_supports("ssse3");
    case Kernel::Avx2:
      return __builtin_cpu_supports("avx2");
    case Kernel::Gfni:
      // The GFNI kernel uses 256-bit AVX2 operations as well, so both features are required.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("gfni");
  }
  return false;
}

}  // namespace

Kernel bestKernel() {
  // Tried from widest to narrowest, so the first match wins. This only reports the choice;
  // useKernel has to be called to apply it.
  for (Kernel k : {Kernel::Gfni, Kernel::Avx2, Kernel::Ssse3})
    if (supported(k)) return k;
  return Kernel::Scalar;
}

// An unsupported kernel is refused and the current one stays, since running its instructions would
// fault.
bool useKernel(Kernel kernel) {
  if (!supported(kernel)) return false;
  current.store(kernel, std::memory_order_relaxed);
  return true;
}

Kernel currentKernel() { return current.load(std::memory_order_relaxed); }

void addMul(uint8_t* destination, const uint8_t* source, uint8_t c, size_t length) {
  // Single rows are short (matrix rows, the odd shard): 16-byte shuffles are
  // as fast as the wider kernels there.
  if (currentKernel() == Kernel::Scalar)
    addMulScalar(destination, source, c, length);
  else
    addMulSsse3(destination, source, c, length);
}

// `rows` holds outputCount rows of inputCount coefficients, and each block has blockSize bytes.
// Outputs must not overlap inputs: the sequential paths write an output before they have read the
// later inputs. With no inputs or no outputs, nothing is written.
void codeShards(const uint8_t* rows, const uint8_t* const* inputs, uint8_t* const* outputs, int inputCount,
                int outputCount, size_t blockSize) {
  if (inputCount <= 0 || outputCount <= 0) return;
  switch (currentKernel()) {
    case Kernel::Scalar:
      codeSequential(mulScalar, addMulScalar, rows, inputs, outputs, inputCount, outputCount, blockSize);
      break;
    case Kernel::Ssse3:
      codeSequential(mulSsse3, addMulSsse3, rows, inputs, outputs, inputCount, outputCount, blockSize);
      break;
    case Kernel::Avx2:
      codeGrouped(kAvx2Groups, rows, inputs, outputs, inputCount, outputCount, blockSize);
      break;
    case Kernel::Gfni:
      codeGrouped(kGfniGroups, rows, inputs, outputs, inputCount, outputCount, blockSize);
      break;
  }
}

}  // namespace gf256
}  // namespace kiv
