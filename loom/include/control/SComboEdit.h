// The text field of an editable combo. Its change notifications reach subscribers as the
// combo's own, and the keys that work the list (down arrow, Escape) go to the combo.
#pragma once

#include "control/SEdit.h"

namespace LOOM {

class SComboBase;

class SComboEdit : public SEdit {
public:
    explicit SComboEdit(SComboBase* owner);

    BOOL FireEvent(EventArgs* args) override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

}  // namespace LOOM
