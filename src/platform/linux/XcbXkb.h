// SPDX-License-Identifier: MIT
#pragma once

// The XKB protocol header names a structure field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
