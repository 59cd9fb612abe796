// What the skins ask of the application: images from the resources and new skins by class.
#pragma once

#include <windows.h>

namespace LOOM {

struct IBitmap;
struct ISkinObj;

// The image a "type:name" reference names, with one reference for the caller; null when it
// has no colon or no resource provider has it.
IBitmap* LoadSkinImage(const wchar_t* reference);

// A new skin of the class tag through the application's object factories (one reference for
// the caller); null without an application or when no skin class has the tag.
ISkinObj* CreateSkinByTag(const wchar_t* tag);

}  // namespace LOOM
