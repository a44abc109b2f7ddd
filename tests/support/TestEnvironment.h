// SPDX-License-Identifier: MIT
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Gives every test its own empty HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and
// XDG_CACHE_HOME, removed when the test ends. The test mains isolate the home before the Qt application
// exists, then run every test through runAllTests.
class TestEnvironment final : public ::testing::EmptyTestEventListener {
public:
    static void isolateHome();
    static QString home();
    static int runAllTests(int &argc, char **argv);

    void OnTestStart(const ::testing::TestInfo &) override;
    void OnTestEnd(const ::testing::TestInfo &) override;

private:
    static std::unique_ptr<QTemporaryDir> s_home;
};
