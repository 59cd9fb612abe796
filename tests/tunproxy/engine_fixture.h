// The engine set up for one connection as the application does it, with a scripted device
// behind the device record's handle, and "app.log" in a directory of the test's own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fake_tap_device.h"
#include "log_fixture.h"
#include "tunproxy/env_list.h"
#include "tunproxy/tun.h"
#include "tunproxy/tun_operation.h"

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.enter();
    set_debug_level(15);
    op_ = TunOperation::getInstance().get();
    op_->init(TunSettings{1350, "10.128.225.118", "10.128.225.117"});
    device_ = new FakeTapDevice();
    device_->addRef();  // the test's own reference, beside the handle's
    op_->tt_->device_handle = platform::insertFileHandle(platform::Ref<platform::FileObject>::adopt(device_));
    op_->stopThread_ = false;
    read_base_ = op_->bytesRead_;
    written_base_ = op_->bytesWritten_;
  }

  void TearDown() override {
    op_->stopThread_ = true;
    op_->releaseConnection();
    device_->release();
    scope_.leave();
  }

  static std::string log_text() { return LogScope::log_text(); }
  uint64_t bytes_read() const { return op_->bytesRead_ - read_base_; }
  uint64_t bytes_written() const { return op_->bytesWritten_ - written_base_; }
  HANDLE device_handle() const { return op_->tt_->device_handle; }

  TunOperation* op_ = nullptr;
  FakeTapDevice* device_ = nullptr;

 private:
  LogScope scope_;
  uint64_t read_base_ = 0;
  uint64_t written_base_ = 0;
};
