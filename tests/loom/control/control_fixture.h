// The application and skins the control tests run under: the GDI render factory, the
// framework's classes and a small pool of colour skins.
#pragma once

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "SApplication.h"
#include "SWindow.h"
#include "test_container.h"

namespace control_test {

constexpr int kEventCmd = 10000;
constexpr int kEventStateChanged = 8106;

class ControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override { ASSERT_NE(LOOM::SApplication::GetSingletonPtr(), nullptr); }

public:
    // Creates the XML's windows under the container's root and lays them out.
    static void Load(window_test::TestContainer& host, const char* xml);
    template <class T>
    static T* Find(window_test::TestContainer& host, const wchar_t* name) {
        return host.Root()->FindChildByName2<T>(name);
    }
    // How many of the events that reached the container have this id.
    static int Count(const window_test::TestContainer& host, int id);
};

}  // namespace control_test
