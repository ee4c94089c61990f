/*
 * Builds the all-on option set and maps a stored encoding number to a SaveEncoding, with any
 * unknown number read as ANSI.
 */
#include "export/PackageOptions.h"

namespace Export {

PackageOptions PackageOptions::allOn()
{
    PackageOptions o;
    o.wapDesc = true;
    return o;
}

SaveEncoding saveEncodingFromCode(int code)
{
    switch (code) {
    case 0:
        return SaveEncoding::Unicode;
    case 2:
        return SaveEncoding::Big5;
    default:
        return SaveEncoding::Ansi;
    }
}

} // namespace Export
