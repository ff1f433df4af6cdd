// The narrow layer between the motion library and the operating system: a
// file system that hands out file objects, every operation of which reports
// failure as a std::error_code carrying the platform's own error number.
//
// How a platform copies, hides an unfinished file, hints write-back or finds
// a file's folder stays behind these interfaces. A test wraps them (see
// file_system_wrapper.h) to make any single operation fail.
//
// Threads. A ReadableFile's ReadAt and Stat may be called from several
// threads at once, also while a TemporaryFile::CopyFrom reads that file:
// every read names its own offset and no file position is shared (pread on
// POSIX; ReadFile with an OVERLAPPED offset on Windows). The splice's writer
// copies the database on its helper thread while the walk reads it, and a
// diff reads B on a thread of its own. Every other call on a file object
// (ChangedSinceOpened, Close, anything of a TemporaryFile, a Folder or an
// OutputStream) wants one thread at a time, with no other call on that
// object in flight. The system's file systems (SystemFileSystem(),
// NewSystemFileSystem()) keep no state that changes once they are made, so
// their operations may run on several threads at once; the library itself
// calls a FileSystem from one thread at a time, and a test's needs no more.
//
// Failure. Every operation reports failure in the std::error_code it returns
// (all are [[nodiscard]]) and throws nothing but std::bad_alloc. What an
// out-parameter holds after a failure is unspecified unless the operation
// says otherwise. A file object that failed can still be closed, discarded
// or destroyed; destroying one releases it as Close or Discard would, with
// any failure unreported, so a caller that needs the failure calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace motion {

struct FileInfo {
  bool isRegular = false;
  bool isDirectory = false;
  int64_t length = 0;
  // Which file this is, whatever the name it was reached by.
  uint64_t device = 0;
  uint64_t inode = 0;
  // When its content and when anything about it last changed, in nanoseconds.
  int64_t modified = 0;
  int64_t changed = 0;
  // Who may read, write and run it, as POSIX permission bits (rwx for user,
  // group, others). Platforms without them leave a plain create's.
  uint32_t permissions = 0666;
  // Whether a user other than the one the process runs as owns it (POSIX;
  // never elsewhere): such a file or folder is not replaced, root included.
  bool ownedByAnother = false;
};

// Whether `a` and `b` are one file, whatever names they were reached by.
[[nodiscard]] inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}
// Whether `a` and `b` are one file, unchanged between the two looks.
[[nodiscard]] inline bool SameAndUnchanged(const FileInfo& a, const FileInfo& b) {
  return SameFile(a, b) && a.length == b.length && a.modified == b.modified && a.changed == b.changed;
}

// A file opened for reading only.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  [[nodiscard]] virtual std::error_code Stat(FileInfo* info) = 0;
  // Reads up to `count` bytes at `offset`; `*done` is 0 only at the end of the file.
  [[nodiscard]] virtual std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) = 0;
  // Whether anything may have changed the file since it was opened, however
  // coarse the file system's clock: a write, a truncation, a rename, a change
  // of its metadata. Says no where the platform has no way to watch, and the
  // caller's comparison of sizes and times is all there is.
  [[nodiscard]] virtual std::error_code ChangedSinceOpened(bool* changed) = 0;
  // Releases the file, which is released even when this reports a failure.
  [[nodiscard]] virtual std::error_code Close() = 0;
};

// A new file, readable and writable, in the folder of the path it is meant
// for. Nobody sees it under that path until Commit; if it is never committed,
// Discard (or the process ending, where the platform allows) removes it.
// The library only ever writes it: what it holds is known from its sources.
class TemporaryFile {
 public:
  virtual ~TemporaryFile() = default;
  // Writes up to `count` bytes; `*done` of 0 means no room was left.
  [[nodiscard]] virtual std::error_code WriteAt(const void* buffer, size_t count, int64_t offset, size_t* done) = 0;
  // Copies up to `count` bytes of `source` without passing them through the
  // process, sharing whole blocks where the file system can. `*done` of 0
  // means the source ended. std::errc::operation_not_supported means this
  // platform cannot copy between these two files: read and write instead.
  [[nodiscard]] virtual std::error_code CopyFrom(ReadableFile& source, int64_t sourceOffset, int64_t offset,
                                                 size_t count, size_t* done) = 0;
  // Whether CopyFrom costs as little at any offset as at one in step with
  // the file system's blocks (an output that only records where its bytes
  // come from): a copier then uses it wherever the bytes lie.
  [[nodiscard]] virtual bool CopiesAtAnyOffset() const { return false; }
  // Starts writing a range out to disk without waiting, so that Sync later
  // finds less to do. A failure here is a failure of the device; one that
  // happens after the call is reported by Sync.
  [[nodiscard]] virtual std::error_code StartWriteback(int64_t offset, int64_t count) = 0;
  [[nodiscard]] virtual std::error_code Sync() = 0;
  // Gives the file the name `path` in one step, replacing whatever held that
  // name (a link is replaced, never followed), and makes the name durable.
  // A file there that CreateTemporaryFor would refuse is refused here too,
  // as it may have come since. Where another run removed the temporary (its
  // lock did not reach across a second mount of the folder), this fails
  // with kTemporaryRemovedElsewhere as a LibraryError.
  // An output that writes through pours its bytes into `path` instead.
  [[nodiscard]] virtual std::error_code Commit(const std::string& path) = 0;
  // Whether Commit got as far as giving the file its name, even if it failed
  // after; for an output that writes through, whether any byte reached it.
  [[nodiscard]] virtual bool IsCommitted() const = 0;
  // Whether Commit writes the bytes, in order, into a stream or device that
  // `path` leads to instead of naming the file: a Commit that fails after
  // IsCommitted() has then left that output incomplete.
  [[nodiscard]] virtual bool WritesThrough() const { return false; }
  // Closes the file and, unless it was committed, removes it. A name that could
  // not be removed is put in `*leftover`. One that another run removed
  // already is no leftover: that is reported as kTemporaryRemovedElsewhere.
  [[nodiscard]] virtual std::error_code Discard(std::string* leftover) = 0;
  // Gives the file the access rules of `model`, the file its bytes come
  // from, so that it is never more open than that: on POSIX the access
  // control list, copied whole (a file without one leaves the file without
  // one, whatever its folder would hand down), or, where no list can be set
  // here, its mode cut down to what the list grants the owner, the owning
  // group and others. Platforms whose new files take their folder's rules
  // leave them; an output that writes through has no file of its own.
  [[nodiscard]] virtual std::error_code CopyAccessFrom(ReadableFile& model) = 0;
};

// One name in a folder, as a listing gives it.
struct FolderEntry {
  // kOther: a link (never followed), a FIFO, a device, anything else.
  enum Kind { kFile, kFolder, kOther };
  std::string name;
  Kind kind = kOther;
};

// A folder held open, so that a file opened in it is one found in that very
// folder, whatever becomes of the folder's path meanwhile: what a mod folder
// holds is read this way, each file once.
class Folder {
 public:
  virtual ~Folder() = default;
  // Tells which folder this is, as FileInfo identifies a file.
  [[nodiscard]] virtual std::error_code Stat(FileInfo* info) = 0;
  // The names in the folder but "." and "..", in no set order, and no more
  // than `limit` + 1 of them: a listing one longer than `limit` tells that
  // the folder holds too many, without reading a huge folder to its end.
  [[nodiscard]] virtual std::error_code List(size_t limit, std::vector<FolderEntry>* entries) = 0;
  // Removes the name `name` of a plain file in this folder; a link by that
  // name is removed itself, never followed. A folder by that name, or a
  // name that is not a plain one, fails as OpenForReading does.
  [[nodiscard]] virtual std::error_code RemoveFile(const std::string& name) = 0;
  // Opens the file `name`, one plain name in this folder, for reading only,
  // as FileSystem::OpenForReading does but never through a link: a symbolic
  // link or other reparse point by that name fails with an error equal to
  // std::errc::too_many_symbolic_link_levels. Never waits on a FIFO. A name
  // that is not a plain one ("", ".", "..", one with a separator) fails
  // with std::errc::invalid_argument.
  [[nodiscard]] virtual std::error_code OpenForReading(const std::string& name,
                                                       std::unique_ptr<ReadableFile>* file) = 0;
  // Gives the folder itself the POSIX permission bits `permissions`, so that
  // a folder made to replace another is no more open than it. Platforms
  // without them, whose folders take their parent's rules, do nothing.
  [[nodiscard]] virtual std::error_code SetPermissions(uint32_t /*permissions*/) { return {}; }
  // Gives the folder itself the access control list of `model`, another
  // folder held open (on POSIX the list, copied whole, as
  // TemporaryFile::CopyAccessFrom copies a file's). Platforms whose folders
  // take their parent's rules do nothing.
  [[nodiscard]] virtual std::error_code CopyAccessFrom(Folder& /*model*/) { return {}; }
};

// The path that stands for the process's standard input where a file is
// read, and for its standard output where an output is written.
inline constexpr const char* kStandardStreamPath = "-";

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading only; never waits on a FIFO.
  // kStandardStreamPath reads standard input whole, at once, into a
  // nameless temporary, and opens that; kStandardStreamClosed when standard
  // input was closed when the program started.
  [[nodiscard]] virtual std::error_code OpenForReading(const std::string& path,
                                                       std::unique_ptr<ReadableFile>* file) = 0;
  // Tells what file `path` leads to, following links.
  [[nodiscard]] virtual std::error_code Identify(const std::string& path, FileInfo* info) = 0;
  // Creates an empty temporary in the folder of `path`, never through an
  // existing name or link, with `permissions` (FileInfo's kind) as far as the
  // process umask lets them through; platforms without them ignore them. A
  // plain file at `path` that is read-only (its owner may not write it, or
  // Windows' read-only attribute) or, on POSIX, owned by another user than
  // the effective one is refused with access denied, root included: it is
  // not replaced (a link there is judged as itself, not by its target). It
  // first removes the hidden temporaries that runs which have ended left in
  // that folder (see stale_temporaries.h). Where `path` is
  // kStandardStreamPath or leads to something that is neither a plain file
  // nor a folder (a FIFO, a device, a Windows device name such as NUL), the
  // temporary is a nameless one in the system's temporary folder that writes
  // through (see WritesThrough). A path that stands for a descriptor the
  // process inherited (see IdentifyOutput) writes through into that
  // descriptor, whatever it is open on, a plain file included. A target that
  // is no longer the file it was here when Commit opens it is refused with
  // kOutputChanged, and a standard stream that was closed when the program
  // started with kStandardStreamClosed (see standard_streams.h).
  [[nodiscard]] virtual std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                                           std::unique_ptr<TemporaryFile>* file) = 0;
  // As CreateTemporaryFor, without the sweep of the folder's stale
  // temporaries, for a caller that writes many files into a folder it has
  // swept once or made itself: a sweep for each would list the folder each
  // time, a cost that grows with the square of the files written.
  [[nodiscard]] virtual std::error_code CreateTemporaryInSweptFolder(const std::string& path, uint32_t permissions,
                                                                     std::unique_ptr<TemporaryFile>* file) {
    return CreateTemporaryFor(path, permissions, file);
  }
  // Tells what file an output at `path` would write into, as Identify does,
  // but for kStandardStreamPath and any other path that stands for a
  // descriptor the process inherited (on POSIX, /dev/stdout or /dev/fd/N,
  // however reached): the file that stream is open on.
  [[nodiscard]] virtual std::error_code IdentifyOutput(const std::string& path, FileInfo* info) = 0;
  // Opens the folder `path` (a link to a folder is followed: the path is the
  // user's) to open files inside it.
  [[nodiscard]] virtual std::error_code OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) = 0;
  // Opens the folder `path` as itself: a link there (a symbolic link; on
  // Windows a symbolic link or a junction) is not followed but fails with an
  // error equal to std::errc::too_many_symbolic_link_levels, so that a
  // folder about to be replaced is the one that stands at that name.
  // Platforms that cannot tell fall back to OpenFolder.
  [[nodiscard]] virtual std::error_code OpenFolderAsItself(const std::string& path, std::unique_ptr<Folder>* folder) {
    return OpenFolder(path, folder);
  }
  // Creates the folder `path`, whose parent must exist. A folder already
  // there is no failure; anything else by that name is.
  [[nodiscard]] virtual std::error_code CreateFolder(const std::string& path) = 0;
  // Creates an empty folder under a fresh hidden name that says it holds
  // the new `path` (see HiddenNewFolderName) in the folder of `path`, beside it, and holds it open in `*folder`, its
  // path in `*folderPath`, so that no sweep of a dead run's leftovers takes
  // it while it is held. First removes the hidden folders that runs which
  // have ended left there (see stale_temporaries.h).
  [[nodiscard]] virtual std::error_code CreateHiddenFolderBeside(const std::string& path,
                                                                 std::unique_ptr<Folder>* folder,
                                                                 std::string* folderPath) = 0;
  // Puts the folder `replacement`, in the same parent folder as `path`, in
  // the place of the folder `path`, and gives that old folder the hidden
  // name `*oldPath`. Where the system can, one step swaps the two names
  // (Linux's RENAME_EXCHANGE), and the old folder takes `replacement`'s
  // name. Elsewhere the old folder first moves aside under a fresh hidden
  // name that says so (see HiddenOldFolderName), then the replacement takes
  // `path`; if that fails the old folder is moved back. A link at `path` is
  // moved as itself, never followed. On success `path` holds the
  // replacement. On failure `path` holds the old folder and `*oldPath` is
  // empty, but where moving it back failed too: `*oldPath` then names where
  // the old folder is left. This is one policy for every platform, over
  // ExchangeNames and RenameToFreeName (replace_folder.cpp); a wrapper may
  // watch it, but no platform writes its own.
  [[nodiscard]] virtual std::error_code ReplaceFolder(const std::string& path, const std::string& replacement,
                                                      std::string* oldPath);
  // Swaps the names `a` and `b`, in one parent folder, in one step, each
  // moved as itself (a link is not followed), and makes the change durable.
  // Where the system has no such step for these (Linux's RENAME_EXCHANGE
  // refused by the file system or kernel; Windows),
  // std::errc::operation_not_supported.
  [[nodiscard]] virtual std::error_code ExchangeNames(const std::string& /*a*/, const std::string& /*b*/) {
    return std::make_error_code(std::errc::operation_not_supported);
  }
  // Gives the file, folder or link `from` the name `to`, in the same parent
  // folder, where nothing stands yet: what moves a moved-aside folder back,
  // and a mod's files, written under hidden names, into place.
  // Platforms that cannot fail with std::errc::operation_not_supported.
  [[nodiscard]] virtual std::error_code RenameToFreeName(const std::string& /*from*/, const std::string& /*to*/) {
    return std::make_error_code(std::errc::operation_not_supported);
  }
  // Removes the folder `path`, which must be empty; a link is not followed.
  [[nodiscard]] virtual std::error_code RemoveEmptyFolder(const std::string& path) = 0;
};

struct SystemFileSystemOptions {
  // Temporaries without any name until committed, where the platform has them;
  // off, they are hidden named files, as on platforms that have none.
  bool anonymousTemporaries = true;
};

// The length of a UTF-8 path in the units the platform limits paths by:
// characters on POSIX, UTF-16 code units on Windows. Each byte of a
// malformed sequence counts as one, as a system decoding the path shows it.
[[nodiscard]] size_t PathLength(const std::string& path);

// The real file system of the running process.
FileSystem& SystemFileSystem();
std::unique_ptr<FileSystem> NewSystemFileSystem(const SystemFileSystemOptions& options);

}  // namespace motion
