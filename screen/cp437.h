// Code page 437, the PC's character set, as Unicode: what a cell's byte looks like. The table
// lives beneath every layer, where the caller's line is translated too.
#pragma once

#include "platform/cp437.h"

namespace trevanti::screen {

using platform::append_utf8;
using platform::cp437_to_unicode;
using platform::unicode_to_cp437;

} // namespace trevanti::screen
