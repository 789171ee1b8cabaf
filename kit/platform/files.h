#pragma once
// DOS file services on Linux, one library for the door kit and ws41cfg
// alike (it depends on nothing else of the kit): DOS-style names and drive
// letters, bounded reads of regular files only, the atomic replace that
// keeps what the sysop set on a file, and the lock that lets several nodes
// share a directory. Failures have one shape: a read gives a FileRead
// (bytes, or missing and the reason); everything else gives false with the
// reason in its error argument (DirectoryLock: Held() and Error()), a text
// that follows the file's name in a message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doorkit {

// ---- Names ----------------------------------------------------------------

/// A DOS-style name as Linux finds it. A drive letter and a colon at the start
/// (`C:\BBS\DOOR.SYS`) stand for the root, or for the folder `WS41_DRIVE_<letter>`
/// names (WS41_DRIVE_C=/srv/bbs). Backslashes become slashes, and each part of
/// the path that does not exist as written is matched without regard to
/// letter case in its directory (an exact match wins; a folder of the path
/// matches only a directory, the last part only something else). A part that
/// matches nothing is kept as written, so a new file gets the name as the
/// program writes it.
std::string ResolveDosPath(std::string_view dosPath);

/// Whether a DOS-style path names its place from the root: "/x", "\x", "C:x".
bool IsAbsoluteDosPath(std::string_view dosPath);

// ---- Reading ----------------------------------------------------------------

/// Which file a read saw, so that a later write can tell whether another
/// program has put a different one in its place since.
struct FileIdentity {
  /// The file's device and inode, its size and its change of content
  /// (nanoseconds since the epoch), as stat(2) gives them; two identities
  /// are equal when all four are.
  ///@{
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
  ///@}
};

/// What ReadRegularFile found.
struct FileRead {
  std::optional<std::string> bytes;  ///< the whole content; none when the read failed
  bool missing = false;              ///< nothing at all at the path
  std::string reason;                ///< why there are no bytes, for a message after the name
  FileIdentity identity;             ///< of the file read
};

/// The whole of a regular file of at most limit bytes. Anything else (a
/// directory, a FIFO, a device, a broken symbolic link, a larger file) is
/// refused without being opened for long or read, so a read never waits on a
/// FIFO or a device and never takes more memory than limit.
FileRead ReadRegularFile(const std::string& path, std::size_t limit);

/// The identity of the file at path now (a symbolic link is followed).
std::optional<FileIdentity> IdentityOf(const std::string& path);

/// Whether path is a regular file that opens for reading; never waits, asks
/// or stops.
bool CanOpenForReading(const std::string& path);

/// ReadRegularFile with a limit of 64 MiB.
FileRead ReadWholeFile(const std::string& path);

// ---- Writing ----------------------------------------------------------------

/// Where a symbolic link in place of a file may lead the write.
enum class LinkRule {
  /// A program's own files: only to a file in the link's own directory or
  /// below it.
  InsideDirectory,
  /// A file another program hands over (the drop file): only to a file owned
  /// by the link's owner, or anywhere when root made the link.
  SameOwner,
};

/// One file replaced atomically, in two steps, so that several files can be
/// made ready first and then put in place together. Prepare writes the new
/// content to a temporary file beside the one it replaces (named
/// NAME.PID.XXXXXX.tmp, PID its writer's process, so that a later replace
/// can remove what a killed writer left), with the old file's owner (where
/// the program may set it), group and permission bits, set-uid and set-gid
/// included, and flushes
/// it. It refuses, with the reason in error, what it cannot replace that way:
/// something other than a regular file, a file with other hard links (which a
/// replace would split from them), a file whose group or set-uid owner cannot
/// be kept, and a symbolic link that is broken or breaks the rule. Commit
/// renames the temporary file over the old one; until then the old file is as
/// it was, and a PendingReplace that is never committed removes its file.
class PendingReplace {
 public:
  PendingReplace() = default;
  /// Removes the temporary file of a replace that was never committed.
  ~PendingReplace();
  /// A pending replace moves; the one moved from has none.
  ///@{
  PendingReplace(PendingReplace&& other) noexcept;
  PendingReplace& operator=(PendingReplace&& other) noexcept;
  ///@}
  PendingReplace(const PendingReplace&) = delete;
  PendingReplace& operator=(const PendingReplace&) = delete;

  /// Writes content to a temporary file beside path (or beside the target
  /// of the link at path, where rule allows the link); false with a one-line
  /// reason in error when the file may not or cannot be replaced, and then
  /// nothing is left behind.
  bool Prepare(const std::string& path, std::string_view content, LinkRule rule,
               std::string& error);
  /// Puts the prepared file in place by rename(2) and flushes its directory;
  /// false with the reason in error when it cannot (the old file is then
  /// untouched), when nothing was prepared, or when the directory cannot be
  /// flushed (the file is then in place, but may not survive a power cut).
  bool Commit(std::string& error);
  /// Prepare in two steps: the temporary file made beside path (or the
  /// target of the link at path) now, Fill giving it content later, when
  /// the old file is looked at again; false with the reason as Prepare.
  bool Reserve(const std::string& path, LinkRule rule, std::string& error);
  /// The content of a Reserve, flushed to disk; the temporary file is
  /// removed when it fails.
  bool Fill(std::string_view content, std::string& error);
  /// The file the content goes to: path, or the target of the link at path.
  const std::string& Target() const { return target_; }
  /// The prepared file, empty once committed or discarded.
  const std::string& Temporary() const { return temp_; }

 private:
  friend class ReplaceSet;
  void Discard();
  // Fill in two steps: the content and attributes, then the flush, whose
  // fsync(2) result (0 or an errno) is given.
  bool Write(std::string_view content, std::string& error);
  bool Flush(int syncError, std::string& error);
  std::string target_;
  std::string temp_;
  int fd_ = -1;           // a Reserve not yet flushed
  bool written_ = false;  // its content written, not yet flushed
};

/// Prepare and Commit in one; false with error set when either fails.
bool ReplaceFile(const std::string& path, std::string_view content, std::string& error,
                 LinkRule rule = LinkRule::InsideDirectory);

/// Several files replaced as one, whole against a kill at any moment. Each is
/// prepared as by PendingReplace; before the first rename, Commit writes a
/// record naming every prepared file and its target, flushed to disk beside
/// recordPath. Should the process die while the files go into place,
/// FinishReplaceSet puts the rest in place from the record. Should a rename
/// fail, the files already in place get back the content they had (or are
/// removed when there was none), again through a record, so that a kill
/// during the put-back is finished the same way.
class ReplaceSet {
 public:
  /// A set whose record, while it goes into place, is recordPath.
  explicit ReplaceSet(std::string recordPath) : record_(std::move(recordPath)) {}
  /// Removes the prepared files of a set that was never committed.
  ~ReplaceSet();
  ReplaceSet(const ReplaceSet&) = delete;
  ReplaceSet& operator=(const ReplaceSet&) = delete;

  /// One more file, prepared now; before is what it holds now (nothing: no
  /// file), given back should the set fail after it went into place.
  bool Add(const std::string& path, std::string_view content, LinkRule rule, std::string& error);
  /// The file the i-th content goes to (see PendingReplace::Target).
  const std::string& Target(std::size_t i) const { return files_[i].pending.Target(); }
  /// What the i-th file is given back should the set fail after it.
  void SetBefore(std::size_t i, std::optional<std::string> before) {
    files_[i].before = std::move(before);
  }
  /// One more file, its temporary file made now and its content given by
  /// Fill before Commit (see PendingReplace::Reserve).
  bool Reserve(const std::string& path, LinkRule rule, std::string& error);
  /// The content of the i-th file, when it was reserved; flushed to disk by
  /// Commit, with every other file filled, before the record goes into
  /// place.
  bool Fill(std::size_t i, std::string_view content, std::string& error);
  /// Writes the record of the files the set holds now, flushed to disk
  /// beside recordPath but not in its place, so that Commit, when no file was
  /// added since, has only to rename it there. Needs none of the lock the
  /// set is committed under: it names only the set's own temporary files.
  bool Stage(std::string& error);
  /// Drops every file of the set and a staged record.
  void Clear();
  /// How many files the set holds.
  std::size_t Size() const { return files_.size(); }
  /// Puts every file in place, each directory flushed; false with error
  /// naming the file (path as given to Add) and the reason when one fails,
  /// a reserved file not filled among them.
  bool Commit(std::string& error);

 private:
  struct File {
    std::string path;
    PendingReplace pending;
    std::optional<std::string> before;
  };
  void PutBack(std::size_t failed, std::string& error);
  bool FlushFilled(std::string& error);
  bool PlaceRecord(std::string& error);
  std::string record_;
  std::vector<File> files_;
  std::string staged_;  // the staged record, beside record_
  std::size_t stagedFiles_ = 0;
};

/// Finishes a ReplaceSet whose process died in its Commit, from the record at
/// recordPath: the files still waiting go into place (or back), then the record
/// is removed. Nothing at recordPath is nothing to do. finished is set when a
/// set was finished. A record that is not a regular file of this user, open
/// to no one else, is refused. Run it under the lock the set was made under,
/// before reading any file of the set.
bool FinishReplaceSet(const std::string& recordPath, bool& finished, std::string& error);

/// Removes the file at path; a file already gone counts as removed.
bool RemoveFile(const std::string& path, std::string& error);

/// Creates an empty file at path when nothing is there, never through a
/// symbolic link (a broken one is refused) and never truncating a file that
/// another program creates at the same moment.
bool CreateEmptyIfMissing(const std::string& path, std::string& error);

/// The process number of the writer that made a temporary file of name
/// (NAME.PID.XXXXXX.tmp, PID its process), or nothing when entry is not one.
std::optional<int> TemporaryFileWriter(std::string_view entry, std::string_view name);

/// The name that a local account table in the passwd(5) and group(5) form
/// ("/etc/passwd", "/etc/group") gives the numeric id, or the number itself
/// when the table has no such line. The file is read directly, never through
/// the name service, so a statically linked door loads no module of it.
std::string LocalAccountName(const std::string& table, unsigned long id);

// ---- Locking ----------------------------------------------------------------

/// An exclusive advisory lock (flock) on a lock directory of this program's
/// user, made with mode 0700 where none is: no other user (but root) may open
/// it, so none can hold it. It keeps a file inside (held), so no removal of
/// files empties it away, and records of the program's own may live in it. A
/// lock directory of another owner, or not a directory, is refused; one open
/// to others is closed to them first. The lock is held only once the name
/// still names the directory locked, so one renamed away meanwhile is opened
/// and waited for again.
///
/// The wait for another holder is a blocking flock in a thread of its own, so
/// the lock passes the moment it is free, while the program waits in its own
/// way on WaitDescriptor(): readable once the wait is over. A PrivateLock
/// given up while it waits leaves the thread to let the lock go at once when
/// it comes.
class PrivateLock {
 public:
  /// Opens the lock directory and takes the lock if it is free.
  explicit PrivateLock(std::string path);
  /// Lets the lock go, or gives the wait for it up.
  ~PrivateLock();
  PrivateLock(const PrivateLock&) = delete;
  PrivateLock& operator=(const PrivateLock&) = delete;

  /// Whether the lock is held.
  bool Held() const { return fd_ >= 0; }
  /// The lock directory could not be used; Error() says why.
  bool Failed() const { return !error_.empty(); }
  /// Why the lock cannot be had, naming the lock directory; empty otherwise.
  const std::string& Error() const { return error_; }
  /// One more try without waiting: true once held.
  bool Try();
  /// Starts the wait when the lock is another's; -1 once held or failed.
  int WaitDescriptor();
  /// Takes what the wait came to, once its descriptor is readable (or at any
  /// time): true once held.
  bool Update();
  /// Waits without end, or until stopDescriptor (-1: none) is readable:
  /// true once held.
  bool Wait(int stopDescriptor);

 private:
  struct Waiter;
  std::string path_;
  int fd_ = -1;
  std::string error_;
  std::shared_ptr<Waiter> waiter_;
};

/// Whether descriptor fd is readable now (PrivateLock's WaitDescriptor once
/// the lock is free); looks without waiting.
bool DescriptorReadable(int fd);

/// An exclusive advisory lock (flock) on a directory itself, held for the
/// object's life. A directory cannot be removed or replaced while it holds
/// the files the lock guards, so no one can lose the lock by deleting a lock
/// file. The wait for another holder ends early, without the lock, once
/// stopDescriptor (-1: none) becomes readable.
class DirectoryLock {
 public:
  /// Waits for the lock on dir; see Held for whether it was taken.
  DirectoryLock(const std::string& dir, int stopDescriptor);
  /// Lets the lock go.
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  /// Whether the lock is held.
  bool Held() const { return fd_ >= 0; }
  /// Whether the wait ended without the lock because stopDescriptor woke it.
  bool GaveUp() const { return gaveUp_; }
  /// Why the lock is not held (the directory cannot be opened or locked,
  /// or the wait was stopped); empty when it is.
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  bool gaveUp_ = false;
  std::string error_;
};

}  // namespace doorkit
