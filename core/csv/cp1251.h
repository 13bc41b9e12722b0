#ifndef CP1251_H
#define CP1251_H

#include <QtGlobal>

// Windows-1251 in both directions, built once from the toolkit's codec so that
// the file agrees with every other conversion of the program.
struct Cp1251
{
    char16_t toUnicode[256];
    // Byte of each UTF-16 unit; 0 marks a unit the code page lacks (U+0000 itself
    // is byte 0 and is told apart by its value).
    uchar fromUnicode[0x10000];

    Cp1251();

    bool canEncode(char16_t u) const { return fromUnicode[u] != 0 || u == 0; }
};

// The tables, built once on first use (from any thread).
const Cp1251 &cp1251();

#endif // CP1251_H
