// Stand-in for a program that does not end of its own accord (a service
// executable that hangs, a tray program an uninstaller starts): it records how it
// was called, then sleeps for an hour.
#include "record_call.h"

int wmain() {
    stand_in::RecordCall();
    Sleep(60 * 60 * 1000);
    return 0;
}
