// The invisible helper window of a translucent host: its paint requests drive the host's
// painting, because a layered window receives none of its own.
#pragma once

#include "CSimpleWnd.h"

namespace LOOM {

class SHostWnd;

class SDummyWnd : public CSimpleWnd {
public:
    explicit SDummyWnd(SHostWnd* host) : host_(host) {}

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    SHostWnd* host_;
};

}  // namespace LOOM
