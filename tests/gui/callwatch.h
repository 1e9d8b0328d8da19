// The debugger's side of the call watches of guikit.h: DebuggerRun hands them the
// loads of DLLs and the exceptions of the program.
#pragma once

#include "guikit.h"

// Sets the breakpoints of the watches whose DLL has been loaded at `base`.
void CallWatchDllLoaded(GuiProgram* program, BYTE* base);
// Logs the call of a watch's breakpoint and lets it go on, or sets the breakpoint again
// after the one step that followed such a call; true when the exception was one of
// these (the debugger continues it as handled), false when it is the program's own.
bool CallWatchException(GuiProgram* program, const DEBUG_EVENT& event);
