// Makes the message loops of the application and of modal dialogs.
#pragma once

#include "IObjRef.h"
#include "SMessageLoop.h"

namespace LOOM {

struct IMsgLoopFactory : public IObjRef {
    // A new loop, not running.
    virtual SMessageLoop* CreateMsgLoop() = 0;
    // Deletes the loop; null is ignored.
    virtual void DestroyMsgLoop(SMessageLoop* loop) = 0;
    virtual ~IMsgLoopFactory() = default;
};

class SDefMsgLoopFactory : public TObjRefImpl<IMsgLoopFactory> {
public:
    SMessageLoop* CreateMsgLoop() override { return new SMessageLoop(); }  // DestroyMsgLoop frees it
    void DestroyMsgLoop(SMessageLoop* loop) override { delete loop; }      // made by CreateMsgLoop
};

}  // namespace LOOM
