/*
 * Erasure coding over GF(256). rsNewCodec builds a Vandermonde matrix and multiplies it by the
 * inverse of its top square, so that data blocks map to themselves and the remaining rows give
 * parity. rsReconstruct collects the matrix rows of k surviving blocks, inverts them and feeds the
 * rows of the lost blocks to rsCodeShards. The field tables are shared by the whole process and
 * have to be built through rsInitTables before any arithmetic.
 */
#include "kivnet/reed_solomon.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "kivnet/gf256_kernels.h"
#include "kivnet/mutex_lock.h"

namespace kiv {

namespace {

using gf256::tables;

// Guards the one-time table build; made at program start, closed at exit.
class TablesMutex {
 public:
  TablesMutex() : handle_(CreateMutexW(nullptr, FALSE, nullptr)) {}
  ~TablesMutex() {
    if (handle_) CloseHandle(handle_);
  }
  TablesMutex(const TablesMutex&) = delete;
  TablesMutex& operator=(const TablesMutex&) = delete;
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

TablesMutex tablesMutex;
std::atomic<bool> tablesBuilt{false};

// Nonzero elements form a cyclic group of order 255, so the logarithm is multiplied modulo 255.
// Zero has no logarithm; testing the exponent first makes 0 to the power 0 equal 1, as the first
// Vandermonde row needs.
uint8_t power(uint8_t base, int exponent) {
  if (exponent == 0) return 1;
  if (base == 0) return 0;
  return tables.exp[(tables.log[base] * exponent) % 255];
}

void swapRows(uint8_t* matrix, int n, int a, int b) {
  for (int c = 0; c < n; ++c) std::swap(matrix[a * n + c], matrix[b * n + c]);
}

// Gauss-Jordan with full pivoting: the pivot of step `col`, or false after
// the diagnostic when there is none.
bool choosePivot(const uint8_t* a, int n, int col, const std::vector<int>& used, int& pivotRow, int& pivotCol) {
  // Taking a usable diagonal element saves a row swap. Otherwise any nonzero element in an unused
  // row and column will do, since field arithmetic has no rounding error to keep small.
  if (used[col] != 1 && a[col * n + col] != 0) {
    pivotRow = pivotCol = col;
    return true;
  }
  for (int row = 0; row < n; ++row) {
    if (used[row] == 1) continue;
    for (int c = 0; c < n; ++c) {
      if (used[c] == 0) {
        if (a[row * n + c] != 0) {
          pivotRow = row;
          pivotCol = c;
          return true;
        }
      } else if (used[c] > 1) {
        std::fprintf(stderr, "singular matrix\n");
        return false;
      }
    }
  }
  std::fprintf(stderr, "XXX pivot not found!\n");
  return false;
}

// Fails the pass before any block is written.
bool validIndices(const RsCodec& codec, const int* parityNumbers, int parityCount, const int* erased,
                  int erasedCount) {
  if (erasedCount < 0 || parityCount < 0 || erasedCount > codec.dataShards) return false;
  // One flag per shard, data first and parity after: with 4 data shards, parity 1 uses flag 5. A
  // repeated parity number would put two equal rows into the decode matrix and make it singular.
  std::vector<bool> seen(size_t(codec.shards), false);
  for (int i = 0; i < erasedCount; ++i) {
    int e = erased[i];
    if (e < 0 || e >= codec.dataShards || seen[size_t(e)]) return false;
    seen[size_t(e)] = true;
  }
  for (int i = 0; i < parityCount; ++i) {
    int p = parityNumbers[i];
    if (p < 0 || p >= codec.parityShards || seen[size_t(codec.dataShards + p)]) return false;
    seen[size_t(codec.dataShards + p)] = true;
  }
  return true;
}

}  // namespace

void rsInitTables() {
  // This acquire pairs with the release store below, so a thread that skips the mutex sees
  // finished tables and the chosen kernel. The flag must therefore be set last. The second test
  // stops a thread that waited from building again.
  if (tablesBuilt.load(std::memory_order_acquire)) return;
  MutexLock lock(tablesMutex.handle());
  if (tablesBuilt.load(std::memory_order_relaxed)) return;
  gf256::buildTables(tables);
  gf256::useKernel(gf256::bestKernel());
  tablesBuilt.store(true, std::memory_order_release);
}

// Rows run from firstRow up to but not including rowEnd; matrixColumns is the source's stride,
// while the result is packed to columnCount.
std::vector<uint8_t> rsSubMatrix(const uint8_t* matrix, int firstRow, int rowEnd, int columnCount,
                                 int matrixColumns) {
  std::vector<uint8_t> sub(size_t(rowEnd - firstRow) * size_t(columnCount));
  for (int r = firstRow; r < rowEnd; ++r)
    std::memcpy(&sub[size_t(r - firstRow) * columnCount], matrix + size_t(r) * matrixColumns, size_t(columnCount));
  return sub;
}

std::unique_ptr<RsCodec> rsNewCodec(int dataShards, int parityShards) {
  const int k = dataShards;
  const int m = parityShards;
  if (k < 1 || m < 1 || k + m > kRsMaxShards) {
    std::fprintf(stderr, "err=%d\n", 1);
    return nullptr;
  }
  rsInitTables();
  const int n = k + m;
  int failing = 2;
  try {
    std::vector<uint8_t> vandermonde(size_t(n) * k);
    // Row r holds the powers 0 to k - 1 of r. The row number is narrowed to a byte, so rows stay
    // distinct only while n is at most 256.
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < k; ++c) vandermonde[size_t(r) * k + c] = power(uint8_t(r), c);

    failing = 3;
    std::vector<uint8_t> top = rsSubMatrix(vandermonde.data(), 0, k, k, k);
    // Distinct Vandermonde rows: the square is always invertible.
    rsInvertMatrix(top.data(), k);

    failing = 4;
    auto codec = std::make_unique<RsCodec>();
    codec->dataShards = k;
    codec->parityShards = m;
    codec->shards = n;
    codec->encodeMatrix.assign(size_t(n) * k, 0);
    // With k = 2 and m = 1 the Vandermonde rows are 1 0, 1 1 and 1 2. The product turns them into
    // 1 0, 0 1 and 3 2, so the parity is 3 times block 0 xor 2 times block 1.
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < k; ++c) {
        uint8_t sum = 0;
        for (int i = 0; i < k; ++i) sum ^= tables.mul[vandermonde[size_t(r) * k + i]][top[size_t(i) * k + c]];
        codec->encodeMatrix[size_t(r) * k + c] = sum;
      }

    failing = 5;
    codec->parityMatrix = rsSubMatrix(codec->encodeMatrix.data(), k, n, k, k);
    return codec;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "err=%d\n", failing);
    return nullptr;
  }
}

// Inverts in place and returns 0, or returns 1 for a singular matrix, leaving it partly reduced.
// Each step moves a pivot onto the diagonal, scales its row to make the pivot 1 and clears that
// column from the other rows.
int rsInvertMatrix(uint8_t* a, int n) {
  rsInitTables();
  std::vector<int> used(size_t(n), 0);
  std::vector<int> pivotRows(size_t(n), 0);
  std::vector<int> pivotCols(size_t(n), 0);
  std::vector<uint8_t> identityRow(size_t(n), 0);

  for (int col = 0; col < n; ++col) {
    int prow = -1;
    int pcol = -1;
    if (!choosePivot(a, n, col, used, prow, pcol)) return 1;
    ++used[pcol];
    if (prow != pcol) swapRows(a, n, prow, pcol);
    pivotRows[col] = prow;
    pivotCols[col] = pcol;

    uint8_t* pivot = a + size_t(pcol) * n;
    uint8_t c = pivot[pcol];
    if (c == 0) {
      std::fprintf(stderr, "singular matrix 2\n");
      return 1;
    }
    if (c != 1) {
      // In-place inversion: the pivot's place takes the identity's 1 and is
      // scaled with the row, so that it ends as the inverse's element.
      const uint8_t* row = tables.mul[tables.inv[c]];
      pivot[pcol] = 1;
      for (int i = 0; i < n; ++i) pivot[i] = row[pivot[i]];
    }

    identityRow[pcol] = 1;
    // For a pivot row that is already a unit row, elimination would only put back the factor it
    // removed, so it is skipped.
    if (std::memcmp(pivot, identityRow.data(), size_t(n)) != 0) {
      for (int r = 0; r < n; ++r) {
        if (r == pcol) continue;
        uint8_t* target = a + size_t(r) * n;
        uint8_t factor = target[pcol];
        // Cleared before the addition, so that the place ends up holding factor times the pivot
        // element, which belongs to the inverse.
        target[pcol] = 0;
        rsAddMul(target, pivot, factor, size_t(n));
      }
    }
    identityRow[pcol] = 0;
  }

  // Row swaps made on the matrix become column swaps of its inverse, and have to be undone in
  // reverse order.
  for (int col = n - 1; col >= 0; --col) {
    if (pivotRows[col] < 0 || pivotRows[col] >= n) {
      std::fprintf(stderr, "AARGH, indxr[col] %d\n", pivotRows[col]);
      continue;
    }
    if (pivotCols[col] < 0 || pivotCols[col] >= n) {
      std::fprintf(stderr, "AARGH, indxc[col] %d\n", pivotCols[col]);
      continue;
    }
    if (pivotRows[col] != pivotCols[col])
      for (int r = 0; r < n; ++r) std::swap(a[size_t(r) * n + pivotRows[col]], a[size_t(r) * n + pivotCols[col]]);
  }
  return 0;
}

void rsCodeShards(const uint8_t* rows, const uint8_t* const* inputs, uint8_t* const* outputs, int inputCount,
                  int outputCount, size_t blockSize) {
  rsInitTables();
  gf256::codeShards(rows, inputs, outputs, inputCount, outputCount, blockSize);
}

void rsAddMul(uint8_t* destination, const uint8_t* source, uint8_t c, size_t length) {
  rsInitTables();
  gf256::addMul(destination, source, c, length);
}

// Writes the rebuilt data into the erased entries of dataBlocks, which must therefore point to
// blockSize writable bytes. Returns -1 before touching any block when indices are bad, fewer than
// k blocks are left or the matrix is singular. Surplus parity blocks are ignored.
int rsReconstruct(const RsCodec& codec, uint8_t* const* dataBlocks, size_t blockSize,
                  const uint8_t* const* parityBlocks, const int* parityNumbers, int parityCount,
                  const int* erased, int erasedCount) {
  if (!validIndices(codec, parityNumbers, parityCount, erased, erasedCount)) return -1;
  if (erasedCount == 0) return 0;
  const int k = codec.dataShards;
  std::vector<int> lost(erased, erased + erasedCount);
  std::sort(lost.begin(), lost.end());

  // k independent rows of the encode matrix and the blocks they produced.
  std::vector<uint8_t> decode(size_t(k) * k);
  std::vector<const uint8_t*> inputs(static_cast<size_t>(k));
  int filled = 0;
  for (int j = 0; j < k; ++j) {
    if (std::binary_search(lost.begin(), lost.end(), j)) continue;
    std::memcpy(&decode[size_t(filled) * k], &codec.encodeMatrix[size_t(j) * k], size_t(k));
    inputs[size_t(filled++)] = dataBlocks[j];
  }
  for (int p = 0; p < parityCount && filled < k; ++p) {
    std::memcpy(&decode[size_t(filled) * k], &codec.encodeMatrix[size_t(k + parityNumbers[p]) * k], size_t(k));
    inputs[size_t(filled++)] = parityBlocks[p];
  }
  if (filled < k) return -1;
  if (rsInvertMatrix(decode.data(), k) != 0) return -1;

  // Row i of the inverse yields data block i from the inputs, so with blocks 1 and 3 lost only
  // rows 1 and 3 are applied.
  std::vector<uint8_t> rows(size_t(erasedCount) * k);
  std::vector<uint8_t*> outputs(static_cast<size_t>(erasedCount));
  for (int i = 0; i < erasedCount; ++i) {
    std::memcpy(&rows[size_t(i) * k], &decode[size_t(lost[size_t(i)]) * k], size_t(k));
    outputs[size_t(i)] = dataBlocks[lost[size_t(i)]];
  }
  rsCodeShards(rows.data(), inputs.data(), outputs.data(), k, erasedCount, blockSize);
  return 0;
}

}  // namespace kiv
