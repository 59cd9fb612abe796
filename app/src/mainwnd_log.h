// Levels of the main window's log lines besides the information, warning and error levels.
#pragma once

#include "app/app_log.h"

constexpr int kMainWndLogDetail = 1;   // the ordinary course of things
constexpr int kMainWndLogNote = 2;     // a setting the user changed
constexpr int kMainWndLogMissing = 3;  // a control the layout lacks, a section nobody knows
