// The C library's time.h with the Windows runtime's checked conversion to local time.
#include_next <time.h>

#ifndef HARLUNE_CRT_TIME_H
#define HARLUNE_CRT_TIME_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int errno_t;

// 0 with the local time in *tmDest; EINVAL for a null pointer or a time before 1970 or
// after the year 3000, with the date and time fields of *tmDest (when there is one) -1.
errno_t localtime_s(struct tm* tmDest, const time_t* sourceTime);

#ifdef __cplusplus
}
#endif

#endif
