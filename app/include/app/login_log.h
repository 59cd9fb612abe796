// Log lines of the login window, in the category "login".
#pragma once

#include "app/app_log.h"

#define LOGIN_LOG(level, ...) appLogWrite((level), "login", __FILE__, __LINE__, __func__, __VA_ARGS__)
