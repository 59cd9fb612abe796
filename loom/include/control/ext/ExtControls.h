// The application's animation skins and controls: "skinloading", "gif", "loading",
// "scrolltext" and "gifplayer". The application registers them at start-up.
#pragma once

namespace LOOM {

class SObjectFactoryMgr;

// Installs the five factories without replacing entries that exist; the number installed.
int RegisterExtControls(SObjectFactoryMgr& mgr);

}  // namespace LOOM
