// The half of a benchmark display that every driver shares: no windows, no trace, no
// overall bar, and OK pressed as soon as the finished run waits for it, so that a run
// returns without anyone at the screen.
#include <string.h>

#include "../feedback/feedback.h"

// Whether the button reads OK, so that the next pump closes the window. Written and read
// only on the run's thread, which is the one that calls the display.
static int ButtonOk = 0;

void MessagePump(void)
{
    if (ButtonOk && ProgressOpen) ProgressOpen = 0;
}

int ProgressWindowCreate(void)
{
    ProgressOpen = 1;
    ButtonOk = 0;
    return 1;
}

void ProgressButtonSet(const char* caption) { ButtonOk = strcmp(caption, "OK") == 0; }
void RunSleep(int) {}
int ControlsEnable(int) { return 1; }
void DisplayTrace(const char*) {}
void DisplayTotalBarSet(int) {}
