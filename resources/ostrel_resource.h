#pragma once
// String ids of the launcher.
#define IDS_OSTREL_ANOTHER_INSTANCE 129
#define IDS_OSTREL_CAPTION          130
#define IDS_OSTREL_NO_DISK_SPACE    131
