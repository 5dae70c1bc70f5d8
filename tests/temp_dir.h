// A fresh directory for one test, removed with everything in it when the object goes.
#pragma once

#include <string>
#include <vector>

namespace lqtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> files() const;  // sorted names
  // Copies files from `folder` into the directory, under the same names.
  void copyFrom(const std::string& folder, const std::vector<std::string>& names) const;

 private:
  std::string path_;
};

}  // namespace lqtest
