// Sweeping a folder for the hidden temporaries of dead runs on Windows. A
// live run's temporary is open with a handle that shares no deletion, so an
// open for deletion that shares nothing succeeds only once every run that
// had the file open has ended.
#include <windows.h>

#include <string>
#include <vector>

#include "motion/file/stale_temporaries.h"
#include "motion/file/temporary_name.h"
#include "motion/file/win32/paths.h"
#include "motion/file/win32/text.h"

namespace motion {
namespace {

// The names in the folder that `wildcard` matches and `ours` takes for one
// of ours, of folders when `folders` is true and of files otherwise; never
// a link or other reparse point.
std::vector<std::string> CandidateNames(const std::string& folderPrefix, const std::string& wildcard, bool folders,
                                        bool (*ours)(const std::string&)) {
  std::vector<std::string> names;
  std::wstring pattern;
  if (LongPathOf(folderPrefix + wildcard, &pattern)) return names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder != folders || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    std::string name = WideToUtf8(found.cFileName);
    if (ours(name)) names.push_back(std::move(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

void RemoveIfStale(const std::string& path) {
  // The long form, as the temporary was made: its name may pass 259 characters.
  std::wstring wide;
  if (LongPathOf(path, &wide)) return;
  // No sharing at all: fails while any handle is open, the owner's first.
  // A link is opened as itself and then left alone, never followed.
  HANDLE handle = ::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  ::CloseHandle(handle);
}

// A live run holds its hidden folder open, so an open that shares nothing
// fails until it has ended. The listing then goes through that very handle
// (a search by path would be refused by it); the plain files directly in
// the folder that a mod writer makes (mod.json, record files, hidden
// temporaries) are deleted, and the folder with them if nothing else is left.
void RemoveFolderIfStale(const std::string& path) {
  std::wstring wide;
  if (LongPathOf(path, &wide)) return;
  HANDLE handle = ::CreateFileW(wide.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::vector<std::wstring> files;
    alignas(LONGLONG) unsigned char buffer[16384];
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(handle, kind, buffer, sizeof buffer)) {
      kind = FileFullDirectoryInfo;
      for (size_t offset = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + offset);
        std::wstring file(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
        const std::string name = WideToUtf8(file);
        if (!(entry->FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            (IsModFileName(name) || IsHiddenTemporaryName(name)))
          files.push_back(std::move(file));
        if (entry->NextEntryOffset == 0) break;
        offset += entry->NextEntryOffset;
      }
    }
    for (const std::wstring& file : files) ::DeleteFileW(std::wstring(wide).append(L"\\").append(file).c_str());
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  ::CloseHandle(handle);
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folderPrefix) {
  for (const std::string& name : CandidateNames(folderPrefix, HiddenTemporaryWildcard(), false, IsHiddenTemporaryName))
    RemoveIfStale(folderPrefix + name);
  for (const std::string& name : CandidateNames(folderPrefix, HiddenFolderWildcard(), true, IsSweptFolderName))
    RemoveFolderIfStale(folderPrefix + name);
}

}  // namespace motion
