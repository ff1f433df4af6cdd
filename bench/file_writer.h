// Appends bytes to a new file through one large buffer, so that writing a
// gigabyte costs a few hundred system calls and memory stays fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace bench {

class FileWriter {
 public:
  // Creates or truncates `path`; throws std::runtime_error on failure.
  explicit FileWriter(const std::string& path);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Append(const void* bytes, size_t count);
  void AppendWord(uint32_t value);
  int64_t written() const { return written_; }
  // Writes what is buffered and closes; throws on failure.
  void Close();

 private:
  void Flush();

  std::string path_;
  int fd_ = -1;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t fill_ = 0;
  int64_t written_ = 0;
};

}  // namespace bench
