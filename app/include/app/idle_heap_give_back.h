// The program's idle give-back (common/idle_give_back.h), started with the program's compaction:
// the process heap's, so that the pages a transfer freed go back to the system once every part
// of the program is quiet.
// Thread: the program's start-up, once.
#pragma once

// Names the compaction and starts the give-back's thread; false when the thread cannot start.
bool startIdleHeapGiveBack();
