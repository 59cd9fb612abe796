/*
 * Registers two skin classes and three control classes with the given factory manager and counts
 * the ones it accepts. A result of 5 means that each went in; after a refusal the rest are still
 * tried.
 */
#include "control/ext/ExtControls.h"

#include "SObjectFactoryMgr.h"
#include "control/ext/SGifPlayer.h"
#include "control/ext/SLoading.h"
#include "control/ext/SScrollText.h"
#include "control/ext/SSkinGif.h"
#include "control/ext/SSkinLoading.h"

namespace LOOM {

int RegisterExtControls(SObjectFactoryMgr& mgr) {
    int installed = 0;
    installed += mgr.AddClassFactory<SSkinLoading>(L"skinObjBase") ? 1 : 0;
    installed += mgr.AddClassFactory<SSkinGif>(L"skinani") ? 1 : 0;
    installed += mgr.AddClassFactory<SLoading>(L"window") ? 1 : 0;
    installed += mgr.AddClassFactory<SScrollText>(L"text") ? 1 : 0;
    installed += mgr.AddClassFactory<SGifPlayer>(L"window") ? 1 : 0;
    return installed;
}

}  // namespace LOOM
