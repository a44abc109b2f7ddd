// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>

// Orders version texts by their runs of digits, compared as numbers: "1.10" is newer than "1.9", and
// "1.2" equals "1.2.0". Anything between the runs is ignored. Negative, zero or positive like strcmp.
int compareUpdateVersions(QStringView left, QStringView right);
