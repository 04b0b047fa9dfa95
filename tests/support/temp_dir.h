// A scratch directory for one test, removed afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevanti::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Native path of a file inside, directories made as needed.
    std::string file(std::string_view relative) const;
    void write(std::string_view relative, std::string_view bytes) const;
    std::string read(std::string_view relative) const;
    bool exists(std::string_view relative) const;

  private:
    std::string path_;
};

std::string read_native_file(const std::string& path);
void write_native_file(const std::string& path, std::string_view bytes);

} // namespace trevanti::testing
