// SPDX-License-Identifier: MIT
#pragma once

// Helpers for suites of the application: its forms as start-up creates them, on top of the
// component library's helpers.
#include "platform/application.h"
#include "testwidgets.h"

#include <memory>

// The application object with both forms created as start-up creates them. One per test
// function: init() builds it, cleanup() destroys it.
class AppUnderTest
{
public:
    AppUnderTest();
    ~AppUnderTest();
    // Shows the main window and waits for its first activation.
    bool showMain();

private:
    std::unique_ptr<TApplication> m_app;
};
