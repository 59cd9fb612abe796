/*
 * Builds a class key with its name lower-cased, so spellings differing in case store alike.
 */
#include "SObjectInfo.h"

namespace LOOM {

SObjectInfo::SObjectInfo(const wchar_t* name, int kind) : name_(name), kind_(kind) { name_.MakeLower(); }

}  // namespace LOOM
