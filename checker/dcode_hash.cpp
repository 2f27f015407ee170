#include "dcode_hash.h"

#include "registry.h"

// The envelope is not deciphered in this build yet.
BOOL VerifyDCode(CProductInfoReg&) { return FALSE; }
BOOL UpdateDH(CProductInfoReg&) { return FALSE; }

void DeleteDCodeHash() {
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenServerKey(FALSE)) reg.DeleteValue(L"DCodeHash");
}
