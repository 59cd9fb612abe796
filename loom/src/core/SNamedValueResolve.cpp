#include "SNamedValueResolve.h"

#include "SUiDef.h"

namespace LOOM {

namespace {

// Without a current definition no name resolves: an empty table answers as the tables do.
SUiDefInfo* CurrentDefinition() {
    SUiDef* definitions = SUiDef::GetSingletonPtr();
    return definitions ? definitions->GetUiDef() : nullptr;
}

}  // namespace

DWORD ResolveColorValue(const wchar_t* text) {
    if (SUiDefInfo* definition = CurrentDefinition()) return definition->GetNamedColor().Get(text);
    return SNamedColor().Get(text);
}

SLayoutSize ResolveDimensionValue(const wchar_t* text) {
    if (SUiDefInfo* definition = CurrentDefinition()) return definition->GetNamedDimension().Get(text);
    return SNamedDimension().Get(text);
}

TStringT<wchar_t> ResolveStringValue(const wchar_t* text) {
    if (SUiDefInfo* definition = CurrentDefinition()) return definition->GetNamedString().Get(text);
    return SNamedString().Get(text);
}

}  // namespace LOOM
