// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// Where the running application lives and where its installed copy belongs.
class BundleLocation {
public:
    virtual ~BundleLocation() = default;

    // The file that is the application: the AppImage it runs from, or else its executable.
    virtual QString bundlePath() const = 0;
    // An application a user installed (an AppImage, or a packaged program), not a build tree.
    virtual bool isApplicationBundle() const = 0;
    // Whether the bundle's file system is mounted read-only; none when that cannot be read.
    virtual std::optional<bool> isOnReadOnlyVolume() const = 0;
    virtual QString installedLocation() const = 0;
};
