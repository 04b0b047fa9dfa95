/*
 * Makes a uniquely named directory under the system's temporary path, resolves relative names
 * inside it, and removes the whole tree on destruction. Files are read and written in binary, so
 * bytes pass unchanged.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace trevanti::testing {

TempDir::TempDir() {
    std::string templ = (fs::temp_directory_path() / "trevanti-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so templ holds the real name afterwards.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing a file system error, which
    // would end the program if it left a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view relative) const {
    fs::path p = fs::path(path_) / fs::path(std::string(relative));
    fs::create_directories(p.parent_path());
    return p.string();
}

void TempDir::write(std::string_view relative, std::string_view bytes) const {
    write_native_file(file(relative), bytes);
}

std::string TempDir::read(std::string_view relative) const {
    // Builds the path itself, because file() would create missing directories as a side effect of
    // reading.
    return read_native_file((fs::path(path_) / fs::path(std::string(relative))).string());
}

bool TempDir::exists(std::string_view relative) const {
    return fs::exists(fs::path(path_) / fs::path(std::string(relative)));
}

std::string read_native_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_native_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace trevanti::testing
