// The adapter of a multi-column list view: a list adapter that also names, for each column,
// the window inside a row that shows it, says whether the column is shown, and sorts. A column
// is known by its heading's order, so it keeps its identity when the headings are reordered.
#pragma once

#include "ILvAdapter.h"

namespace LOOM {

struct IColumnAdapter : public ILvAdapter {
    virtual TStringT<wchar_t> GetColumnName(int column) = 0;
    virtual bool IsColumnVisible(int column) = 0;
    // flags: the sort flag of every column, which the adapter may change; TRUE re-sorted.
    virtual bool OnSort(int column, UINT* flags, int count) = 0;
};

}  // namespace LOOM
