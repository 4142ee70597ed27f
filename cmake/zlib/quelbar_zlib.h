#pragma once
// zlib as this build has it: here zlib itself. The browser build has its
// own quelbar_zlib.h (web/zlite), the page's stand-in for the part of zlib
// the modules use; the link target ZLIB::ZLIB says which one a file sees.
#include <zlib.h>
