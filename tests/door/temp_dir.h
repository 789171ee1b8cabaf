#pragma once
// A test with a real temporary directory of its own, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace ws41::testing {

namespace fs = std::filesystem;

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<doorkit::testing::TempDir>("ws41-door");
    dir = temp->path();
  }
  void TearDown() override { temp.reset(); }

  void Write(const std::string& name, const std::string& bytes) const { temp->Write(name, bytes); }
  std::string Read(const std::string& name) const { return temp->Read(name); }
  std::set<std::string> Names() const { return temp->Names(); }
  std::string Dir() const { return dir.string(); }

  std::unique_ptr<doorkit::testing::TempDir> temp;
  fs::path dir;
};

}  // namespace ws41::testing
