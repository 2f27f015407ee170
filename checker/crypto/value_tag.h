#pragma once
// The optional value tag in front of a setup.ini value: "@", a type letter, a mode
// letter and ":" (for example "@SO:"). The mode letter "O" marks an override.

// Removes a tag from the front of text; overrideMark tells whether it was "O".
// Text without a complete tag is left as it is (overrideMark false).
template <typename S>
bool StripValueTag(S& text, bool& overrideMark) {
    overrideMark = false;
    if (text.size() < 4 || text[0] != '@' || text[3] != ':') return false;
    overrideMark = text[2] == 'O';
    text.erase(0, 4);
    return true;
}
