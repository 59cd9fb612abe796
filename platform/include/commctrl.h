#ifndef HARLUNE_COMMCTRL_H
#define HARLUNE_COMMCTRL_H

#include <windows.h>

// Tool-tip window styles.
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02

// Common notification codes.
#define NM_FIRST (0U - 0U)
#define NM_CUSTOMDRAW (NM_FIRST - 12)

#endif
