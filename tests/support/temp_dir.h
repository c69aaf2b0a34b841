// A temporary directory for a test's files, removed at the end of the test.
#ifndef TARVIK_TESTS_SUPPORT_TEMP_DIR_H
#define TARVIK_TESTS_SUPPORT_TEMP_DIR_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// A new folder of the host's temporary folder, made by this process only
// (mkdtemp's promise, in the standard library: Windows has no mkdtemp).
inline std::filesystem::path make_temp_folder(const char* prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path folder = base / (prefix + std::to_string(random() % 1000000000));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder;
  }
}

class TempDir {
 public:
  TempDir() : path_(make_temp_folder("tarvik-test-")) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path(const std::string& name = "") const {
    // With "/" throughout, as the program joins a folder and a name; the
    // Windows host takes either separator.
    return name.empty() ? path_.generic_string() : path_.generic_string() + "/" + name;
  }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream out(path(name), std::ios::binary);
    out << content;
    return path(name);
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& content) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

 private:
  std::filesystem::path path_;
};

#endif
