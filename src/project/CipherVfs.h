#pragma once

#include <cstdint>
// Whole-file encryption of project files: a VFS of ours wrapping SQLite's
// default one, Blowfish in counter mode at the byte offset of the file.

#include <QString>

#include <memory>

class SqliteDatabase;
struct CipherKeySet;

// Name under which the cipher VFS is registered (never as the default).
// Registers it on first use.
const char *cipherVfsName();

// Opens `path` as a project file enciphered under `key`, with the settings every
// project connection has (temp_store=MEMORY). `create` makes a missing file.
// A wrong key, a plain SQLite file or a damaged file fail with ZelqaError
// ("file is not a database").
void openProjectConnection(SqliteDatabase &db, const QString &path, bool create, const QString &key);
void openProjectConnection(SqliteDatabase &db, const QString &path, bool create);  // with projectKey()
// The same, but the schema is read only by the first statement that needs
// it, as SQLite itself would: a statement that names no table costs no
// reading of a large catalog. A file that is no project under the key still
// fails here (its first bytes are checked as it opens); a damaged or locked
// catalog fails that first statement instead. The page cache takes its size
// once the schema is read.
void openProjectConnectionUnread(SqliteDatabase &db, const QString &path);
// The same, read-only at the file level (under projectKey()): no statement on
// it can write the file or take a write lock.
void openProjectReadOnly(SqliteDatabase &db, const QString &path);

// Throws ZelqaError naming the cause when `path` exists but cannot be a
// project: a folder, a FIFO, a device.
void refuseNonProjectFile(const QString &path);

// While alive, a main database file opened through the cipher VFS on this
// thread is read and written under `key`. openProjectConnection sets one around
// its open; a database opened without one (ATTACH, VACUUM INTO) takes
// projectKey(). Code that drives the VFS directly (tests) sets its own.
class CipherKeyScope {
 public:
  explicit CipherKeyScope(const QString &key);
  ~CipherKeyScope();
  CipherKeyScope(const CipherKeyScope &) = delete;
  CipherKeyScope &operator=(const CipherKeyScope &) = delete;

 private:
  std::shared_ptr<const CipherKeySet> Keys;
  std::shared_ptr<const CipherKeySet> Previous;
};

// How many reads of this process took their keystream from the chunks made
// ahead of a file read in order (for tests and benchmarks).
std::uint64_t cipherReadAheadHits();
// How many 4 KiB pieces of the keystream made ahead no worker got to first,
// so the reader made them itself (a machine with no idle core).
std::uint64_t cipherReadAheadPiecesMadeByReader();
// How many reads of a file being read in order found their keystream not made
// yet and made their own rather than wait (the workers fell behind).
std::uint64_t cipherReadAheadMisses();
