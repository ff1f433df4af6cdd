// The file layer on Windows. Paths are UTF-8 in the library and UTF-16 at
// the system calls. Inputs are shared with readers only, and the output is a
// hidden file in the database's folder that the system deletes when it is
// closed, so that a crash leaves nothing behind but in the instant before the
// commit's rename; the next temporary made in that folder removes what a kill
// there leaves.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "motion/error.h"
#include "motion/file/file_system.h"
#include "motion/file/stale_temporaries.h"
#include "motion/file/standard_streams.h"
#include "motion/file/stream_output.h"
#include "motion/file/fresh_name.h"
#include "motion/file/temporary_name.h"
#include "motion/file/win32/paths.h"
#include "motion/file/win32/text.h"

namespace motion {
namespace {

[[nodiscard]] std::error_code ErrorOf(DWORD code) { return {static_cast<int>(code), std::system_category()}; }
[[nodiscard]] std::error_code LastError() { return ErrorOf(::GetLastError()); }

// ReadFile and WriteFile count in DWORDs; the library asks for 1 MiB at a time.
constexpr size_t kMaxTransfer = size_t{1} << 30;

[[nodiscard]] std::error_code WidePath(const std::string& path, std::wstring* wide) {
  return Utf8ToWide(path, wide) ? std::error_code() : ErrorOf(ERROR_INVALID_NAME);
}

int64_t Nanoseconds(const LARGE_INTEGER& ticks) { return ticks.QuadPart * 100; }

[[nodiscard]] std::error_code InfoOf(HANDLE handle, FileInfo* info) {
  *info = FileInfo();
  ::SetLastError(NO_ERROR);
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return LastError();
  // A console, a printer port or a pipe: refused by the library, never read.
  if (type != FILE_TYPE_DISK) return {};
  BY_HANDLE_FILE_INFORMATION byHandle{};
  if (!::GetFileInformationByHandle(handle, &byHandle)) return LastError();
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return LastError();
  info->isDirectory = (byHandle.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->isRegular = !info->isDirectory;
  info->length = static_cast<int64_t>((uint64_t{byHandle.nFileSizeHigh} << 32) | byHandle.nFileSizeLow);
  info->device = byHandle.dwVolumeSerialNumber;
  info->inode = (uint64_t{byHandle.nFileIndexHigh} << 32) | byHandle.nFileIndexLow;
  info->modified = Nanoseconds(basic.LastWriteTime);
  info->changed = Nanoseconds(basic.ChangeTime);
  return {};
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

// An explicit offset on a synchronous handle: no shared file position, so the
// thread copying ahead and the walk can read one file at once.
[[nodiscard]] std::error_code ReadAtOffset(HANDLE handle, void* buffer, size_t count, int64_t offset, size_t* done) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (!::ReadFile(handle, buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &got, &at)) {
    if (::GetLastError() != ERROR_HANDLE_EOF) return LastError();
    got = 0;
  }
  *done = got;
  return {};
}

[[nodiscard]] std::error_code CloseChecked(HANDLE handle) {
  return ::CloseHandle(handle) ? std::error_code() : LastError();
}

class Win32ReadableFile final : public ReadableFile {
 public:
  explicit Win32ReadableFile(HANDLE handle) : handle_(handle) {}
  ~Win32ReadableFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  [[nodiscard]] std::error_code Stat(FileInfo* info) override { return InfoOf(handle_, info); }

  [[nodiscard]] std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
    return ReadAtOffset(handle_, buffer, count, offset, done);
  }

  // The handle shares reading only: no other program can open the file to
  // write, cut, rename or delete it while the handle is held, and one that
  // had it open so made the opening fail. Its content cannot have changed.
  [[nodiscard]] std::error_code ChangedSinceOpened(bool* changed) override {
    *changed = false;
    return {};
  }

  [[nodiscard]] std::error_code Close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseChecked(handle);
  }

 private:
  HANDLE handle_;
};

// FileRenameInfoEx (Windows 10 1607), which MinGW's headers declare only
// under a version test that no _WIN32_WINNT value passes.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Whether the system is older than the rename with POSIX semantics.
bool RenameExUnsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

// A read-only file is never replaced. Windows' rename refuses it itself;
// Wine's replaces it, so the attribute is checked for both. A link is judged
// by its own attributes, as it is the link that is replaced. `path` is in the
// long-path form.
[[nodiscard]] std::error_code RefuseReadOnlyOutput(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ErrorOf(ERROR_ACCESS_DENIED);
  return {};
}

// Any temporary can be read back, though only a stream's staging one is.
class Win32TemporaryFile final : public StagingFile {
 public:
  Win32TemporaryFile(HANDLE handle, std::string hiddenName, std::wstring hiddenPath)
      : handle_(handle), hiddenName_(std::move(hiddenName)), hiddenPath_(std::move(hiddenPath)) {}
  ~Win32TemporaryFile() override {
    // A destructor cannot report: a caller that wants the failure discards first.
    std::string ignored;
    (void)Discard(&ignored);
  }

  // Marks the file to be deleted when its last handle closes, or clears that.
  [[nodiscard]] std::error_code MarkForDeletion(bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked ? TRUE : FALSE;
    if (!::SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition))
      return LastError();
    marked_ = marked;
    return {};
  }

  [[nodiscard]] std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
    return ReadAtOffset(handle_, buffer, count, offset, done);
  }

  [[nodiscard]] std::error_code WriteAt(const void* buffer, size_t count, int64_t offset, size_t* done) override {
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    if (!::WriteFile(handle_, buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &put, &at)) return LastError();
    *done = put;
    return {};
  }

  // Windows has no copy between two open handles; block cloning needs ReFS.
  [[nodiscard]] std::error_code CopyFrom(ReadableFile&, int64_t, int64_t, size_t, size_t*) override {
    return std::make_error_code(std::errc::operation_not_supported);
  }

  // The final FlushFileBuffers writes everything out; there is no cheap hint.
  [[nodiscard]] std::error_code StartWriteback(int64_t, int64_t) override { return {}; }

  [[nodiscard]] std::error_code Sync() override {
    return ::FlushFileBuffers(handle_) ? std::error_code() : LastError();
  }

  [[nodiscard]] std::error_code Commit(const std::string& path) override {
    std::wstring target;
    if (std::error_code e = LongPathOf(path, &target)) return e;
    if (std::error_code e = MarkForDeletion(false)) return e;
    // The output is an ordinary file once it has its name.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    std::error_code e;
    if (!::SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic)) e = LastError();
    if (!e) e = RenameTo(target);
    if (e) {
      // Back to vanishing on close; if that fails too, Discard deletes it by name.
      (void)MarkForDeletion(true);
      return e;
    }
    committed_ = true;
    // Makes the new name durable along with the file's other metadata.
    return ::FlushFileBuffers(handle_) ? std::error_code() : LastError();
  }

  [[nodiscard]] bool IsCommitted() const override { return committed_; }

  [[nodiscard]] std::error_code Discard(std::string* leftover) override {
    std::error_code first;
    if (handle_ != INVALID_HANDLE_VALUE) {
      first = CloseChecked(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
    if (!committed_ && !marked_ && !hiddenName_.empty()) {
      if (!::DeleteFileW(hiddenPath_.c_str())) {
        if (!first) first = LastError();
        *leftover = hiddenName_;
      }
    }
    hiddenName_.clear();
    return first;
  }

  // A new file here takes its folder's inherited access rules, as any does.
  [[nodiscard]] std::error_code CopyAccessFrom(ReadableFile&) override { return {}; }

 private:
  // Renames the open file itself, so that it is the file written that takes
  // the name, whatever happens to its hidden name meanwhile (MoveFileExW
  // would open it again by that name). POSIX semantics replace a
  // DATABASE_new that a game or an editor holds open. Windows before 10 1607
  // (and Wine 8) have only the plain rename, with ReplaceIfExists.
  // `target` is in the long-path form, absolute already.
  [[nodiscard]] std::error_code RenameTo(const std::wstring& target) {
    // Checked at creation too; a read-only file may have come since.
    if (std::error_code e = RefuseReadOnlyOutput(target)) return e;
    const DWORD nameBytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = nameBytes;
    std::memcpy(rename->FileName, target.data(), nameBytes);
    const auto size = static_cast<DWORD>(buffer.size());
    if (::SetFileInformationByHandle(handle_, kFileRenameInfoEx, rename, size)) return {};
    if (!RenameExUnsupported(::GetLastError())) return LastError();
    rename->Flags = 0;
    rename->ReplaceIfExists = TRUE;
    if (::SetFileInformationByHandle(handle_, FileRenameInfo, rename, size)) return {};
    return LastError();
  }

  HANDLE handle_;
  std::string hiddenName_;
  std::wstring hiddenPath_;  // its long-path form, taken once: the current folder may move
  bool marked_ = false;      // to be deleted when closed
  bool committed_ = false;
};

// A device (NUL, CON, COM1) or standard output, written in order.
class Win32OutputStream final : public OutputStream {
 public:
  // `owned` is closed with the stream; standard output is left open.
  Win32OutputStream(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~Win32OutputStream() override { (void)Close(); }  // a caller that wants the failure closes first

  [[nodiscard]] std::error_code Write(const void* buffer, size_t count, size_t* done) override {
    DWORD put = 0;
    if (!::WriteFile(handle_, buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &put, nullptr))
      return LastError();
    *done = put;
    return {};
  }

  [[nodiscard]] std::error_code Close() override {
    if (handle_ == INVALID_HANDLE_VALUE || !owned_) return {};
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseChecked(handle);
  }

 private:
  HANDLE handle_;
  bool owned_;
};

// The system's temporary folder, separator included.
[[nodiscard]] std::error_code TemporaryFolder(std::string* folder) {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return LastError();
  *folder = WideToUtf8(std::wstring(buffer, length));
  return {};
}

// Creates a new hidden file under a fresh temporary name in the folder
// `prefix` names, with `flags` besides, giving its name and the long-path
// form it was opened by. The name is 24 characters longer than the output's,
// which may itself be up to 259: only the long-path form is sure to hold it.
// Sharing no deletion keeps every sweep off the file while this run lives.
[[nodiscard]] std::error_code CreateHiddenFile(const std::string& prefix, DWORD flags, HANDLE* handle,
                                               std::string* name, std::wstring* path) {
  const std::error_code e =
      TryUnderFreshName([&] { return prefix + HiddenTemporaryName(); },
                        [&](const std::string& drawn, std::error_code* error) {
                          if ((*error = LongPathOf(drawn, path))) return FreshNameTry::kFailed;
                          *handle = ::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | flags, nullptr);
                          if (*handle != INVALID_HANDLE_VALUE) return FreshNameTry::kDone;
                          if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)
                            return FreshNameTry::kTaken;
                          *error = LastError();
                          return FreshNameTry::kFailed;
                        },
                        name);
  return e == std::errc::file_exists ? ErrorOf(ERROR_FILE_EXISTS) : e;
}

// Opens the device `name` for writing: from nowhere but the device itself.
[[nodiscard]] std::error_code OpenDevice(const std::string& name, HANDLE* handle) {
  std::wstring wide;
  if (std::error_code e = WidePath(name, &wide)) return e;
  *handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  return *handle == INVALID_HANDLE_VALUE ? LastError() : std::error_code();
}

OutputStreamOpener StreamOpenerFor(const std::string& device) {
  if (device.empty()) {
    return [](std::unique_ptr<OutputStream>* stream) {
      HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
      if (handle == INVALID_HANDLE_VALUE) return LastError();
      if (handle == nullptr) return ErrorOf(ERROR_INVALID_HANDLE);  // started with no standard output
      *stream = std::make_unique<Win32OutputStream>(handle, false);
      return std::error_code();
    };
  }
  return [device](std::unique_ptr<OutputStream>* stream) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (std::error_code e = OpenDevice(device, &handle)) return e;
    *stream = std::make_unique<Win32OutputStream>(handle, true);
    return std::error_code();
  };
}

// Reads standard input to its end, or to one byte past the longest file the
// library accepts, into a temporary deleted when closed, and opens that.
[[nodiscard]] std::error_code SpoolStandardInput(std::unique_ptr<ReadableFile>* file) {
  if (WasClosedAtStart(StandardStream::kInput)) return LibraryErrorCode(kStandardStreamClosed);
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE) return LastError();
  if (input == nullptr) return ErrorOf(ERROR_INVALID_HANDLE);
  std::string folder;
  if (std::error_code e = TemporaryFolder(&folder)) return e;
  HANDLE spool = INVALID_HANDLE_VALUE;
  std::string name;
  std::wstring path;
  if (std::error_code e =
          CreateHiddenFile(folder, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, &spool, &name, &path))
    return e;
  auto spooled = std::make_unique<Win32ReadableFile>(spool);
  std::vector<char> block(size_t{1} << 20);
  for (int64_t total = 0; total < kStandardInputLimit;) {
    const auto want =
        static_cast<DWORD>(std::min<int64_t>(static_cast<int64_t>(block.size()), kStandardInputLimit - total));
    DWORD got = 0;
    if (!::ReadFile(input, block.data(), want, &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;  // the writing end of a pipe closed: its end
      return LastError();
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!::WriteFile(spool, block.data(), got, &put, nullptr)) return LastError();
    if (put != got) return ErrorOf(ERROR_DISK_FULL);
    total += got;
  }
  *file = std::move(spooled);
  return {};
}

// The reading handle Win32FileSystem::OpenForReading gives, or the error:
// shared with readers only (see there), with `flags` besides.
[[nodiscard]] std::error_code OpenShared(const std::wstring& path, DWORD flags, HANDLE* handle) {
  *handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (*handle != INVALID_HANDLE_VALUE) return {};
  if (::GetLastError() == ERROR_SHARING_VIOLATION) return std::make_error_code(std::errc::device_or_resource_busy);
  return LastError();
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

// A folder held by a handle that shares no deletion, so that nobody can
// rename it or put a junction in its place while its files are opened by
// its long path. A hidden folder of ours is held sharing deletion, so that
// it can take its final name while held; the handle alone keeps every
// sweep, which opens it sharing nothing, off it.
class Win32Folder final : public Folder {
 public:
  Win32Folder(HANDLE handle, std::wstring longPath) : handle_(handle), longPath_(std::move(longPath)) {
    if (!longPath_.empty() && longPath_.back() != L'\\') longPath_ += L'\\';
  }
  ~Win32Folder() override { ::CloseHandle(handle_); }

  [[nodiscard]] std::error_code Stat(FileInfo* info) override { return InfoOf(handle_, info); }

  [[nodiscard]] std::error_code List(size_t limit, std::vector<FolderEntry>* entries) override {
    entries->clear();
    const std::wstring wildcard = longPath_ + L"*";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(wildcard.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const std::error_code e = LastError();
      return e.value() == ERROR_FILE_NOT_FOUND ? std::error_code() : e;
    }
    std::error_code result;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      FolderEntry entry;
      entry.name = WideToUtf8(name);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        entry.kind = FolderEntry::kOther;
      else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        entry.kind = FolderEntry::kFolder;
      else
        entry.kind = FolderEntry::kFile;
      entries->push_back(std::move(entry));
      if (entries->size() > limit) break;
    } while (::FindNextFileW(search, &found));
    if (entries->size() <= limit && ::GetLastError() != ERROR_NO_MORE_FILES) result = LastError();
    ::FindClose(search);
    return result;
  }

  // DeleteFileW removes a symbolic link itself and refuses a folder.
  [[nodiscard]] std::error_code RemoveFile(const std::string& name) override {
    if (!IsPlainName(name)) return std::make_error_code(std::errc::invalid_argument);
    std::wstring wide;
    if (std::error_code e = WidePath(name, &wide)) return e;
    return ::DeleteFileW((longPath_ + wide).c_str()) ? std::error_code() : LastError();
  }

  [[nodiscard]] std::error_code OpenForReading(const std::string& name, std::unique_ptr<ReadableFile>* file) override {
    if (!IsPlainName(name)) return std::make_error_code(std::errc::invalid_argument);
    std::wstring wide;
    if (std::error_code e = WidePath(name, &wide)) return e;
    // The long-path form reads no device name (CON, NUL) into the name, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is refused:
    // only a file that lies in the folder is read.
    const std::wstring path = longPath_ + wide;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (std::error_code e = OpenShared(path, FILE_FLAG_OPEN_REPARSE_POINT, &handle)) {
      // Wine cannot open a symbolic link itself, and says it is not found:
      // the name's own attributes tell a link from a file that is missing.
      const DWORD attributes = ::GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return e;
    }
    auto opened = std::make_unique<Win32ReadableFile>(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) == FILE_TYPE_DISK) {
      if (!::GetFileInformationByHandle(handle, &info)) return LastError();
      if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    *file = std::move(opened);
    return {};
  }

 private:
  HANDLE handle_;
  std::wstring longPath_;  // with its final separator
};

// The last name of `path`, the one a hidden folder beside it is named for.
std::string BaseName(const std::string& path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

class Win32FileSystem final : public FileSystem {
 public:
  [[nodiscard]] std::error_code OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    if (path == kStandardStreamPath) return SpoolStandardInput(file);
    std::wstring wide;
    if (std::error_code e = WidePath(path, &wide)) return e;
    // Shared with readers only, so that nothing can change the file while it
    // is read: no timestamp is fine enough to show every change. A program
    // that has it open to write (or to rename or delete) makes this fail
    // with a sharing violation, told apart from other causes of one as
    // "resource busy". A directory is refused here (no
    // FILE_FLAG_BACKUP_SEMANTICS): access denied.
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (std::error_code e = OpenShared(wide, 0, &handle)) return e;
    *file = std::make_unique<Win32ReadableFile>(handle);
    return {};
  }

  [[nodiscard]] std::error_code Identify(const std::string& path, FileInfo* info) override {
    std::wstring wide;
    if (std::error_code e = LongPathOf(path, &wide)) return e;
    HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    std::error_code e = InfoOf(handle, info);
    ::CloseHandle(handle);
    return e;
  }

  // Windows has no POSIX permission bits: the folder's inherited access rules apply.
  [[nodiscard]] std::error_code CreateTemporaryFor(const std::string& path, uint32_t /*permissions*/,
                                                   std::unique_ptr<TemporaryFile>* file) override {
    return CreateTemporary(path, true, file);
  }

  [[nodiscard]] std::error_code CreateTemporaryInSweptFolder(const std::string& path, uint32_t /*permissions*/,
                                                             std::unique_ptr<TemporaryFile>* file) override {
    return CreateTemporary(path, false, file);
  }

  [[nodiscard]] std::error_code CreateTemporary(const std::string& path, bool sweep,
                                                std::unique_ptr<TemporaryFile>* file) {
    const std::string device = DeviceNameOf(path);
    if (path == kStandardStreamPath && WasClosedAtStart(StandardStream::kOutput))
      return LibraryErrorCode(kStandardStreamClosed);
    if (path == kStandardStreamPath || !device.empty()) {
      // A device that cannot be opened is refused now, before anything is built.
      if (!device.empty()) {
        HANDLE probe = INVALID_HANDLE_VALUE;
        if (std::error_code e = OpenDevice(device, &probe)) return e;
        ::CloseHandle(probe);
      }
      std::string folder;
      if (std::error_code e = TemporaryFolder(&folder)) return e;
      std::unique_ptr<StagingFile> staging;
      if (std::error_code e = CreateHiddenTemporary(folder, &staging)) return e;
      *file = NewStreamOutput(std::move(staging), StreamOpenerFor(device));
      return {};
    }
    // Refused now, rather than once the whole output is built.
    std::wstring target;
    if (!LongPathOf(path, &target)) {
      if (std::error_code e = RefuseReadOnlyOutput(target)) return e;
    }
    const std::string prefix = FolderPrefix(path);
    if (sweep) RemoveStaleTemporaries(prefix);
    std::unique_ptr<StagingFile> temporary;
    if (std::error_code e = CreateHiddenTemporary(prefix, &temporary)) return e;
    *file = std::move(temporary);
    return {};
  }

  // Standard output may be a file too (`>> motions.dat`): it is told by its
  // handle, as any file by its volume and file ID.
  [[nodiscard]] std::error_code IdentifyOutput(const std::string& path, FileInfo* info) override {
    if (path != kStandardStreamPath) return Identify(path, info);
    if (WasClosedAtStart(StandardStream::kOutput)) return LibraryErrorCode(kStandardStreamClosed);
    const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    if (handle == nullptr) return ErrorOf(ERROR_INVALID_HANDLE);  // started with no standard output
    return InfoOf(handle, info);
  }

  [[nodiscard]] std::error_code OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override {
    return OpenFolderHandle(path, false, folder);
  }

  [[nodiscard]] std::error_code CreateFolder(const std::string& path) override {
    std::wstring wide;
    if (std::error_code e = LongPathOf(path, &wide)) return e;
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return {};
    const std::error_code e = LastError();
    if (e.value() == ERROR_ALREADY_EXISTS) {
      const DWORD attributes = ::GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    }
    return e;
  }

  [[nodiscard]] std::error_code CreateHiddenFolderBeside(const std::string& path, std::unique_ptr<Folder>* folder,
                                                         std::string* folderPath) override {
    const std::string prefix = FolderPrefix(path);
    RemoveStaleTemporaries(prefix);
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring wide;
    const std::error_code e =
        TryUnderFreshName([&] { return prefix + HiddenNewFolderName(BaseName(path)); },
                          [&](const std::string& name, std::error_code* error) {
                            if ((*error = LongPathOf(name, &wide))) return FreshNameTry::kFailed;
                            if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
                              if (::GetLastError() == ERROR_ALREADY_EXISTS) return FreshNameTry::kTaken;
                              *error = LastError();
                              return FreshNameTry::kFailed;
                            }
                            handle = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING,
                                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
                            if (handle != INVALID_HANDLE_VALUE) return FreshNameTry::kDone;
                            // A sweep between the two calls may have taken it: a fresh name then.
                            if (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_SHARING_VIOLATION)
                              return FreshNameTry::kTaken;
                            *error = LastError();
                            return FreshNameTry::kFailed;
                          },
                          folderPath);
    if (e) return e == std::errc::file_exists ? ErrorOf(ERROR_FILE_EXISTS) : e;
    *folder = std::make_unique<Win32Folder>(handle, std::move(wide));
    return {};
  }

  // Windows cannot swap two names in one step: ReplaceFolder moves the old
  // folder aside, then the replacement in (see replace_folder.cpp).

  [[nodiscard]] std::error_code RemoveEmptyFolder(const std::string& path) override {
    std::wstring wide;
    if (std::error_code e = LongPathOf(path, &wide)) return e;
    return ::RemoveDirectoryW(wide.c_str()) ? std::error_code() : LastError();
  }

  // Without MOVEFILE_REPLACE_EXISTING nothing standing at `to` is replaced.
  [[nodiscard]] std::error_code RenameToFreeName(const std::string& from, const std::string& to) override {
    std::wstring source, target;
    if (std::error_code e = LongPathOf(from, &source)) return e;
    if (std::error_code e = LongPathOf(to, &target)) return e;
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) ? std::error_code() : LastError();
  }

  // The name itself, never what a reparse point (a symbolic link, a
  // junction) leads to; shared for deletion, so that the folder held while
  // it is judged can still be moved aside in its place.
  [[nodiscard]] std::error_code OpenFolderAsItself(const std::string& path, std::unique_ptr<Folder>* folder) override {
    return OpenFolderHandle(path, true, folder);
  }

  // Opens the folder `path`, following a reparse point there unless
  // `asItself`, which refuses one instead. FILE_FLAG_BACKUP_SEMANTICS opens
  // a file as well as a folder, so what was opened is checked to be one.
  [[nodiscard]] static std::error_code OpenFolderHandle(const std::string& path, bool asItself,
                                                        std::unique_ptr<Folder>* folder) {
    std::wstring wide;
    if (std::error_code e = LongPathOf(path, &wide)) return e;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (asItself ? FILE_SHARE_DELETE : 0);
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, share, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    std::error_code e;
    if (!::GetFileInformationByHandle(handle, &info))
      e = LastError();
    else if (asItself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      e = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      e = ErrorOf(ERROR_DIRECTORY);
    if (e) {
      ::CloseHandle(handle);
      return e;
    }
    *folder = std::make_unique<Win32Folder>(handle, std::move(wide));
    return {};
  }

 private:
  // A hidden temporary in the folder `prefix` names, deleted when closed.
  [[nodiscard]] static std::error_code CreateHiddenTemporary(const std::string& prefix,
                                                             std::unique_ptr<StagingFile>* file) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string name;
    std::wstring wide;
    if (std::error_code e = CreateHiddenFile(prefix, 0, &handle, &name, &wide)) return e;
    auto temporary = std::make_unique<Win32TemporaryFile>(handle, name, wide);
    if (std::error_code e = temporary->MarkForDeletion(true)) {
      std::string ignored;
      (void)temporary->Discard(&ignored);  // not marked: deleted by name; the marking failure is told
      return e;
    }
    *file = std::move(temporary);
    return {};
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem system;
  return system;
}

// Windows has no anonymous files: every temporary is a hidden named one.
std::unique_ptr<FileSystem> NewSystemFileSystem(const SystemFileSystemOptions&) {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace motion
