// Stand-in for a program of an installed product (service executable, certificate
// tool, updater uninstaller): it records how it was called and exits with 0.
#include "record_call.h"

int wmain() {
    return stand_in::RecordCall() ? 0 : 1;
}
