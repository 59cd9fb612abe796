/*
 * Translates an X key symbol into a Windows virtual key, holding no state and calling neither the
 * server nor the input method. Runs of symbols that are consecutive on both sides are converted by
 * offset, and the rest are looked up in a constant table. XDisplay::keyEvent asks here for presses
 * and releases alike, so both must give the same answer for one key.
 */
#include "x_keys_linux.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace platform {
namespace display {

namespace {

// One table row. Several symbols may share a virtual key, as Return and the keypad's Enter do, so
// the table cannot be read backwards.
struct KeyPair {
  KeySym sym;
  UINT vk;
};

// Keys whose virtual key does not follow from a range.
const KeyPair kKeys[] = {
    {XK_BackSpace, VK_BACK},     {XK_Tab, VK_TAB},           {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},      {XK_KP_Enter, VK_RETURN},   {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},        {XK_Pause, VK_PAUSE},       {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK},   {XK_Scroll_Lock, VK_SCROLL}, {XK_Print, VK_SNAPSHOT},
    {XK_Prior, VK_PRIOR},        {XK_Next, VK_NEXT},         {XK_End, VK_END},
    {XK_Home, VK_HOME},          {XK_Left, VK_LEFT},         {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},        {XK_Down, VK_DOWN},         {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},      {XK_Menu, VK_APPS},         {XK_Shift_L, VK_LSHIFT},
    {XK_Shift_R, VK_RSHIFT},     {XK_Control_L, VK_LCONTROL}, {XK_Control_R, VK_RCONTROL},
    {XK_Alt_L, VK_LMENU},        {XK_Alt_R, VK_RMENU},       {XK_Meta_L, VK_LMENU},
    {XK_Meta_R, VK_RMENU},       {XK_ISO_Level3_Shift, VK_RMENU}, {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},       {XK_KP_Home, VK_HOME},      {XK_KP_End, VK_END},
    {XK_KP_Prior, VK_PRIOR},     {XK_KP_Next, VK_NEXT},      {XK_KP_Left, VK_LEFT},
    {XK_KP_Right, VK_RIGHT},     {XK_KP_Up, VK_UP},          {XK_KP_Down, VK_DOWN},
    {XK_KP_Insert, VK_INSERT},   {XK_KP_Delete, VK_DELETE},  {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},         {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},   {XK_semicolon, VK_OEM_1},   {XK_equal, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA},    {XK_minus, VK_OEM_MINUS},   {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},        {XK_grave, VK_OEM_3},       {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},    {XK_bracketright, VK_OEM_6}, {XK_apostrophe, VK_OEM_7},
    {XK_less, VK_OEM_102},
};

}  // namespace

UINT VirtualKeyOf(unsigned long keysym) {
  // The header takes a plain unsigned long, which spares its includers the X headers.
  const KeySym sym = static_cast<KeySym>(keysym);
  // Letter keys are numbered by their capital's ASCII code, so both cases give one key: XK_c is 2
  // past XK_a, giving 'C', 0x43.
  if (sym >= XK_a && sym <= XK_z) return static_cast<UINT>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<UINT>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<UINT>('0' + (sym - XK_0));
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (sym - XK_KP_0));
  // XK_F5 is 4 past XK_F1, so it gives 0x70 + 4 = 0x74, VK_F5.
  if (sym >= XK_F1 && sym <= XK_F24) return static_cast<UINT>(VK_F1 + (sym - XK_F1));
  for (const KeyPair& k : kKeys) {
    if (k.sym == sym) return k.vk;
  }
  // On a press, keyEvent turns 0 into VK_PACKET if the key typed text; otherwise it drops the
  // event.
  return 0;
}

}  // namespace display
}  // namespace platform
