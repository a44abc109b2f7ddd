// SPDX-License-Identifier: MIT
#pragma once

#include "platform/BundleInfo.h"

#include <QString>

// The application's short version for the menu and the dashboard; "—" when the build has none.
QString appVersionText(const BundleInfo &info);
