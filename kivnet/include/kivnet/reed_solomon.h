// Systematic Reed-Solomon erasure code over GF(2^8) (polynomial 0x11D,
// generator 2): a group of k data shards and m parity shards of equal length,
// any k of which give back the others.
//
// Matrices are row-major byte arrays: element (r, c) of a matrix with n
// columns is at r * n + c. Diagnostics go to the standard error stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

constexpr int kRsMaxShards = 255;

struct RsCodec {
  int dataShards = 0;    // k
  int parityShards = 0;  // m
  int shards = 0;        // k + m
  // (k + m) x k; its first k rows are the identity, so data passes unchanged.
  std::vector<uint8_t> encodeMatrix;
  // m x k: rows k .. k + m - 1 of the encode matrix. Parity shard i is
  // rsCodeShards(parityMatrix, data, parity, k, m, size).
  std::vector<uint8_t> parityMatrix;
};

// Builds the field tables once per process; every user calls it before
// making a codec (the functions below make sure of it as well). Thread-safe;
// afterwards the tables are only read.
void rsInitTables();

// None when k or m is below 1 or k + m above 255 ("err=1"), or when an
// allocation fails ("err=2" .. "err=5").
std::unique_ptr<RsCodec> rsNewCodec(int dataShards, int parityShards);

// Rebuilds the data blocks named by `erased` (data indices 0 .. k-1) from the
// data blocks not erased and the parity blocks given, each with its parity
// number (0 .. m-1). `dataBlocks` holds k pointers to blocks of `blockSize`
// bytes; the erased ones are written. 0 on success; -1 when fewer than k rows
// are available or an index or number is out of range or repeated, and then
// no block is changed.
int rsReconstruct(const RsCodec& codec, uint8_t* const* dataBlocks, size_t blockSize,
                  const uint8_t* const* parityBlocks, const int* parityNumbers, int parityCount,
                  const int* erased, int erasedCount);

// Inverts the n x n matrix in place: 0, or 1 when it is singular.
int rsInvertMatrix(uint8_t* matrix, int n);

// outputs[j] = sum over c of rows[j * inputCount + c] * inputs[c], bytewise.
// Outputs must not overlap the inputs.
void rsCodeShards(const uint8_t* rows, const uint8_t* const* inputs, uint8_t* const* outputs, int inputCount,
                  int outputCount, size_t blockSize);

// destination[i] ^= c * source[i]; c = 0 changes nothing.
void rsAddMul(uint8_t* destination, const uint8_t* source, uint8_t c, size_t length);

// The rows firstRow .. rowEnd - 1 and the first columnCount columns of a
// matrix that has at least columnCount columns per row.
std::vector<uint8_t> rsSubMatrix(const uint8_t* matrix, int firstRow, int rowEnd, int columnCount,
                                 int matrixColumns);

}  // namespace kiv
