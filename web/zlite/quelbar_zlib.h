#pragma once
// zlib as the browser build has it: the page's stand-in (page_zlib.h), the
// part of zlib's interface the modules use. Native builds see zlib itself
// through their own quelbar_zlib.h (cmake/zlib).
#include "page_zlib.h"
