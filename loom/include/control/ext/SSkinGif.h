// An animation skin whose frames and delays come from a GIF (or any image; a still one gives
// one frame), decoded through GDI+. "src" names the resource: type:name, or a name of type
// "gif".
#pragma once

#include "control/ext/SSkinAni.h"

namespace LOOM {

class SSkinGif : public SSkinAni {
    LOOM_CLASS_NAME(SSkinGif, SSkinAni, L"gif", kObjectKindSkin)

    SSkinGif() = default;

    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    int LoadFromFile(const wchar_t* path) override;
    int LoadFromMemory(const void* data, size_t size) override;
};

}  // namespace LOOM
