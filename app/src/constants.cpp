/*
 * Fixes the configuration key at build time; the 17 counts its terminating null.
 */
#include "app/constants.h"

const char configCipherKey[] = HARLUNE_DEPLOY_CONFIG_CIPHER_KEY;
static_assert(sizeof(configCipherKey) == 17, "the configuration key is 16 characters");
