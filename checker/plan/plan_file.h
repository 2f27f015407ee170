#pragma once
// The plan file "Vetra.plan.json" beside the check log in the temporary folder.
#include <string>

std::wstring GetPlanFilePath();
// Replaces the file with the text: any old file (or a link planted in its place)
// is deleted and a new one created, never opened through what stood there. False
// when it could not be written whole.
bool WritePlanFile(const std::wstring& path, const std::string& text);
