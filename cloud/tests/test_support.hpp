// A real data file in a fresh temporary folder, removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace kinmap::cloud::testing_support {

class TempDir {
public:
    TempDir() {
        std::random_device random;
        // Two random numbers in the name make it unlikely that test runs at the same time pick the
        // same folder.
        m_path = std::filesystem::temp_directory_path() / ("kinmap-cloud-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        // The error_code overload of remove_all does not throw, so the destructor cannot throw,
        // and a failed removal is ignored.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Not copyable, so only one object ever removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Only builds a path inside the folder. No file is created.
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

}  // namespace kinmap::cloud::testing_support
