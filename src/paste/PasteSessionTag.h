// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Marks the application's own synthetic paste key events; the paste trace compares it with the
// events it sees. Any fixed value would do ("QUILLORA" in ASCII).
inline constexpr qint64 pasteSessionTag = 0x5155494C4C4F5241;
