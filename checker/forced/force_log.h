#pragma once
// The forced removal's own lines in the check log, "[ForceUinst] message": the
// removal and each of its steps write through here.

// printf-style; the message is cut at 510 characters.
void LogForceUinst(const wchar_t* format, ...);
