// SPDX-License-Identifier: MIT
#pragma once

class QFrame;

// A hairline across a card, in the border colour of the windows (a plain frame line would take the text
// colour).
QFrame *makeDivider();
