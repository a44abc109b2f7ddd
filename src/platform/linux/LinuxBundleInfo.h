// SPDX-License-Identifier: MIT
#pragma once

#include "platform/BundleInfo.h"

// The running executable's own description: version from the build, process id and OS release.
class LinuxBundleInfo final {
public:
    static BundleInfo current();
};
