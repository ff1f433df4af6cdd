// Runs a program with CreateProcessW: its command line quoted as the C
// runtime splits it, standard input from NUL or a file, output and error into files.
#include <windows.h>

#include <cstdio>

#include "motion/file/win32/text.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  // Backslashes are held back until the next character shows what they precede. For a\"b the one
  // held becomes 1 * 2 + 1 = 3 before the quote; for a\b it stays one.
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote, which is escaped itself.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable; the child gets it because CreateProcessW is also told to
  // inherit.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(motion::Utf8ToWide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramResult RunProgram(std::vector<std::string> args, const std::string& scratchDir, const std::string& stdoutPath,
                         const std::string& stdinPath) {
  std::wstring program;
  std::wstring commandLine;
  for (const std::string& arg : args) {
    const std::wstring wide = motion::Utf8ToWide(arg);
    // The program is named on its own, unquoted, which avoids a search of PATH; the command line
    // still starts with it, as the child's argv[0].
    if (program.empty()) program = wide;
    commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(wide);
  }
  const std::string outPath = stdoutPath.empty() ? scratchDir + "\\.stdout" : stdoutPath;
  const std::string errPath = scratchDir + "\\.stderr";
  HANDLE in = Inheritable(stdinPath.empty() ? "NUL" : stdinPath, GENERIC_READ, OPEN_EXISTING);
  HANDLE out = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ProgramResult result;
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  const bool started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
  // The child has its own copies by now. Closing these on either outcome leaves no handle of this
  // process on the files when they are read and removed below.
  for (HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  if (started) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    // Without an exit code the status keeps its initial -1.
    if (::GetExitCodeProcess(process.hProcess, &status)) result.status = static_cast<int>(status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Read after the wait, when the program has finished writing.
    if (stdoutPath.empty()) result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
  }
  // Only the capture files go, so that they do not show up in the scratch folder; a file named by
  // the caller stays.
  if (stdoutPath.empty()) std::filesystem::remove(PathOf(outPath));
  std::filesystem::remove(PathOf(errPath));
  return result;
}

}  // namespace testing_support
