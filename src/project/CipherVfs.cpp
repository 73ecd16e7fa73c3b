#include "CipherVfs.h"

#include "CipherKeys.h"
#include "PageCache.h"
#include "ProjectKey.h"
#include "Sqlite.h"

#include <QFileInfo>
#include <botan/block_cipher.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Every byte of a project file, its rollback journal and its write-ahead log is
// XORed with a Blowfish-CTR keystream taken at the byte's own offset. Nothing is
// added to the files, so SQLite's crash recovery sees exactly what it wrote,
// only enciphered. None of these callbacks may let a C++ exception reach SQLite.

namespace {

const char *const vfsName = "zelqa-cipher";
const unsigned char sqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0};

// CTR(Blowfish) under a zero IV, as the file format has it: byte i of a file
// is XORed with byte i % 8 of Blowfish(i / 8 as 8 big-endian bytes). The
// keystream of a whole read or write is made in one call of the block cipher,
// where a stream cipher object makes it a few blocks at a time and seeking
// it costs a refill.
class Keystream {
 public:
  explicit Keystream(const CipherKeySet::Key &key) {
    std::shared_ptr<Botan::BlockCipher> cipher(Botan::BlockCipher::create_or_throw("Blowfish"));
    cipher->set_key(key.data(), key.size());
    Cipher = std::move(cipher);
  }
  // The keyed cipher; encrypting is a const operation that only reads the key
  // schedule, so the read-ahead threads share it.
  const std::shared_ptr<const Botan::BlockCipher> &cipher() const { return Cipher; }
  // Fills `out` with the keystream of `blocks` whole blocks from block `first`.
  static void blocks(const Botan::BlockCipher &cipher, std::uint8_t *out, std::uint64_t first, std::size_t count) {
    for (std::size_t b = 0; b < count; ++b) storeBigEndian(first + b, out + b * BlockSize);
    cipher.encrypt_n(out, out, count);
  }
  static constexpr std::size_t BlockSize = 8;
  // out = in XOR keystream at `offset`; in and out may be the same buffer.
  void apply(const std::uint8_t *in, std::uint8_t *out, std::size_t length, std::uint64_t offset) {
    if (length == 0) return;
    const std::uint64_t first = offset / BlockSize;
    const std::size_t skip = std::size_t(offset % BlockSize);
    const std::size_t blocks = (skip + length + BlockSize - 1) / BlockSize;
    if (Pad.size() < blocks * BlockSize) Pad.resize(blocks * BlockSize);
    Keystream::blocks(*Cipher, Pad.data(), first, blocks);
    xorBytes(in, Pad.data() + skip, out, length);
  }
  static void xorBytes(const std::uint8_t *in, const std::uint8_t *pad, std::uint8_t *out, std::size_t length) {
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      std::uint64_t a, k;
      std::memcpy(&a, in + i, 8);
      std::memcpy(&k, pad + i, 8);
      a ^= k;
      std::memcpy(out + i, &a, 8);
    }
    for (; i < length; ++i) out[i] = in[i] ^ pad[i];
  }

 private:
  // Written out byte by byte straight into place, which compilers turn into
  // one byte swap and one store; a loop through a temporary became eight byte
  // stores and a stalled load, a quarter of Blowfish's own time.
  static void storeBigEndian(std::uint64_t v, std::uint8_t *out) {
    out[0] = std::uint8_t(v >> 56);
    out[1] = std::uint8_t(v >> 48);
    out[2] = std::uint8_t(v >> 40);
    out[3] = std::uint8_t(v >> 32);
    out[4] = std::uint8_t(v >> 24);
    out[5] = std::uint8_t(v >> 16);
    out[6] = std::uint8_t(v >> 8);
    out[7] = std::uint8_t(v);
  }
  std::shared_ptr<const Botan::BlockCipher> Cipher;
  std::vector<std::uint8_t> Pad;
};

// --- keystream made ahead of sequential reads --------------------------------

// A few threads, shared by every open file, that make keystream ahead of a
// file being read in order. They are never stopped: the process ends with
// them waiting, and a job keeps alive whatever it writes to.
class KeystreamWorkers {
 public:
  // One Blowfish thread makes keystream at about a quarter of the rate SQLite
  // reads an enciphered file's pages and counts their cells, so a scan keeps
  // up only with several. Beyond this many, the reader's own read and XOR is
  // the bound. Their total work is that of the reader making its own: they
  // only run ahead by a small window.
  static constexpr int MaxThreads = 7;

  // The workers of this process, or nullptr where none can run (one core, or
  // a forked child, which has none of its parent's threads).
  static KeystreamWorkers *instance() {
    static KeystreamWorkers *workers = []() -> KeystreamWorkers * {
      const int threads = std::min(MaxThreads, usableCores() - 1);
      if (threads < 1) return nullptr;
      try {
        return new KeystreamWorkers(threads);
      } catch (...) {
        return nullptr;
      }
    }();
    return workers && workers->Owner == getpid() ? workers : nullptr;
  }
  int threads() const { return Threads; }
  void post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> guard(Lock);
      Jobs.push_back(std::move(job));
    }
    Wake.notify_one();
  }

 private:
  // The cores this process may run on (taskset, a container's CPU set), not
  // every core of the machine.
  static int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
  }
  explicit KeystreamWorkers(int threads) : Threads(threads), Owner(getpid()) {
    for (int i = 0; i < threads; ++i) std::thread([this] { work(); }).detach();
  }
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> guard(Lock);
        Wake.wait(guard, [this] { return !Jobs.empty(); });
        job = std::move(Jobs.front());
        Jobs.pop_front();
      }
      job();
    }
  }
  std::mutex Lock;
  std::condition_variable Wake;
  std::deque<std::function<void()>> Jobs;
  int Threads;
  pid_t Owner;
};

// A spinning thread's hint to the core that it is waiting.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The keystream of the next chunks of a file that is read in order, made on
// the workers, so such a read is a plain read and an XOR. A read elsewhere
// (a look-up jumping through the file) finds nothing made and makes its own
// keystream, as before. Memory is bounded: a window of a few chunks per file,
// taken only once the file is read in order.
//
// A read never waits on a worker. A chunk is made in pieces, each taken by
// whoever gets to it first: a read that finds its piece not taken yet makes it
// in place (and the worker skips it), and one whose piece a worker is making
// right now makes its own keystream. So a worker the scheduler has put aside
// (a loaded machine) costs the reader nothing, and a reader that catches up
// with a worker shares the chunk with it rather than making it twice.
class ReadAhead {
 public:
  static constexpr std::size_t Chunk = 64 * 1024;
  static constexpr std::size_t Piece = 4 * 1024;  // SQLite's usual page
  static constexpr std::size_t Pieces = Chunk / Piece;
  static constexpr int MaxWindow = 2 * KeystreamWorkers::MaxThreads + 2;
  // Reads in a row, each starting at or just after where the one before
  // ended, before the chunks after them are made.
  static constexpr int InOrder = 3;

  explicit ReadAhead(std::shared_ptr<const Botan::BlockCipher> cipher) : Cipher(std::move(cipher)) {}

  // buffer ^= keystream at `offset`, from chunks made ahead; false (and the
  // buffer untouched) when they do not hold the whole range.
  bool apply(std::uint8_t *buffer, std::size_t length, std::uint64_t offset) {
    if (length == 0) return false;
    const bool inOrder = offset >= NextOffset && offset < NextOffset + Chunk;
    Streak = inOrder ? Streak + 1 : 0;
    NextOffset = offset + length;
    const std::uint64_t first = offset / Chunk, last = (offset + length - 1) / Chunk;
    if (Streak >= InOrder && (!S || first != S->From)) schedule(first);
    if (!S) return false;
    if (last - first > 1) return false;  // longer than a chunk: not a page read
    // Only this thread gives a slot to another chunk (in schedule), so the
    // slots found here stay put without the lock.
    Slot *slots[2] = {nullptr, nullptr};
    for (std::uint64_t c = first; c <= last; ++c) {
      Slot &slot = S->Slots[c % std::uint64_t(S->Window)];
      if (!slot.Assigned || slot.Index != c) return miss();
      slots[c - first] = &slot;
    }
    for (std::uint64_t at = offset / Piece; at <= (offset + length - 1) / Piece; ++at) {
      Slot &slot = *slots[at * Piece / Chunk - first];
      std::atomic<int> &piece = slot.State[at % Pieces];
      int state = piece.load(std::memory_order_acquire);
      if (state == Free && piece.compare_exchange_strong(state, Taken, std::memory_order_acquire)) {
        // No worker has got to it (they may all be busy): make it here, once,
        // so the reads after this one find it too.
        try {
          const auto start = std::chrono::steady_clock::now();
          make(slot, at * Piece / Chunk, at % Pieces, *Cipher);
          // A reader put aside in the middle would make the wait far too long.
          PieceTime = std::min<std::chrono::steady_clock::duration>(std::chrono::steady_clock::now() - start,
                                                                    std::chrono::microseconds(32));
        } catch (...) {
          piece.store(Free, std::memory_order_release);
          return miss();
        }
        piece.store(Made, std::memory_order_release);
        ++MadeByReader;
        continue;
      }
      if (state != Made && !awaitWorker(slot, at * Piece / Chunk, at % Pieces)) return miss();
    }
    std::size_t done = 0;
    for (std::uint64_t c = first; c <= last; ++c) {
      const std::uint64_t start = std::max<std::uint64_t>(offset + done, c * Chunk);
      const std::size_t n = std::size_t(std::min<std::uint64_t>(offset + length, (c + 1) * Chunk) - start);
      Keystream::xorBytes(buffer + done, slots[c - first]->Bytes.get() + (start - c * Chunk), buffer + done, n);
      done += n;
    }
    ++Hits;
    return true;
  }
  static std::atomic<std::uint64_t> Hits;          // reads served from chunks made ahead
  static std::atomic<std::uint64_t> Misses;        // reads in order that made their own keystream
  static std::atomic<std::uint64_t> MadeByReader;  // pieces no worker got to in time

 private:
  enum { Free, Taken, Made };
  // Chunk c lives in slot c % Window, so the window's chunks never compete
  // for a slot. Assigned and Index change under the lock, by the reader only;
  // Makers counts the workers inside the slot's chunk, which keep it from
  // being given to another chunk. Each piece's state passes Free -> Taken ->
  // Made once per chunk; its bytes are written only by whoever took it.
  struct Slot {
    bool Assigned = false;
    std::uint64_t Index = 0;
    int Makers = 0;
    std::atomic<int> State[Pieces] = {};
    std::unique_ptr<std::uint8_t[]> Bytes;
  };
  struct Shared {
    std::mutex Lock;
    int Window = 0;
    std::uint64_t From = ~std::uint64_t(0);  // the first chunk of the window last asked for
    Slot Slots[MaxWindow];
  };

  bool miss() {
    if (Streak >= InOrder) ++Misses;
    return false;
  }

  // A worker is making the piece this read needs: the reader has caught up
  // with it. Rather than make the piece a second time, the reader makes one
  // further on that nobody has taken (the worker goes from the chunk's start,
  // so the last free one), which the reads after it will need, and then looks
  // again; failing that it waits, at most as long as making the piece itself
  // would take. True once the piece is made; false when the worker is still on
  // it (put aside by the scheduler), and the read makes its own.
  bool awaitWorker(Slot &slot, std::uint64_t index, std::size_t needed) {
    std::atomic<int> &piece = slot.State[needed];
    for (std::size_t p = Pieces - 1; p > needed; --p) {
      int state = Free;
      if (!slot.State[p].compare_exchange_strong(state, Taken, std::memory_order_acquire)) continue;
      try {
        make(slot, index, p, *Cipher);
        slot.State[p].store(Made, std::memory_order_release);
        ++MadeByReader;
      } catch (...) {
        slot.State[p].store(Free, std::memory_order_release);
      }
      if (piece.load(std::memory_order_acquire) == Made) return true;
      break;
    }
    const auto deadline = std::chrono::steady_clock::now() + PieceTime;
    while (piece.load(std::memory_order_acquire) != Made) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Not a yield: on a busy machine that hands the core away for a whole
      // time slice, hundreds of times longer than the piece takes.
      cpuRelax();
    }
    return true;
  }

  static void make(Slot &slot, std::uint64_t index, std::size_t piece, const Botan::BlockCipher &cipher) {
    Keystream::blocks(cipher, slot.Bytes.get() + piece * Piece, (index * Chunk + piece * Piece) / Keystream::BlockSize,
                      Piece / Keystream::BlockSize);
  }

  // A worker's share of chunk `index`: every piece nobody has taken yet.
  static void makeAhead(Shared &shared, Slot &slot, std::uint64_t index, const Botan::BlockCipher &cipher) {
    {
      std::lock_guard<std::mutex> guard(shared.Lock);
      // The slot went to another chunk before this job started.
      if (!slot.Assigned || slot.Index != index) return;
      ++slot.Makers;
    }
    for (std::size_t p = 0; p < Pieces; ++p) {
      int state = Free;
      if (!slot.State[p].compare_exchange_strong(state, Taken, std::memory_order_acquire)) continue;
      try {
        make(slot, index, p, cipher);
        slot.State[p].store(Made, std::memory_order_release);
      } catch (...) {
        slot.State[p].store(Free, std::memory_order_release);  // the reader then makes its own
      }
    }
    std::lock_guard<std::mutex> guard(shared.Lock);
    --slot.Makers;
  }

  // Makes sure chunks `from` to `from + Window - 1` are made or being made.
  // A slot a worker is still in for an older chunk is left to it; its chunk of
  // the window is asked for again at the next chunk read.
  void schedule(std::uint64_t from) {
    KeystreamWorkers *workers = KeystreamWorkers::instance();
    if (!workers) return;
    if (!S) {
      S = std::make_shared<Shared>();
      S->Window = std::min(MaxWindow, 2 * workers->threads() + 2);
    }
    std::lock_guard<std::mutex> guard(S->Lock);
    S->From = from;
    for (std::uint64_t c = from; c < from + std::uint64_t(S->Window); ++c) {
      Slot &slot = S->Slots[c % std::uint64_t(S->Window)];
      if (slot.Assigned && slot.Index == c) continue;
      if (slot.Makers > 0) {
        S->From = ~std::uint64_t(0);
        continue;
      }
      if (!slot.Bytes) slot.Bytes.reset(new std::uint8_t[Chunk]);
      slot.Assigned = true;
      slot.Index = c;
      for (std::atomic<int> &piece : slot.State) piece.store(Free, std::memory_order_relaxed);
      std::shared_ptr<Shared> shared = S;
      std::shared_ptr<const Botan::BlockCipher> cipher = Cipher;
      Slot *target = &slot;
      workers->post([shared, cipher, target, c] { makeAhead(*shared, *target, c, *cipher); });
    }
  }

  std::shared_ptr<const Botan::BlockCipher> Cipher;
  std::shared_ptr<Shared> S;
  std::uint64_t NextOffset = ~std::uint64_t(0) / 2;
  int Streak = 0;
  // How long this thread last took to make a piece (Blowfish runs at about
  // 4 ns a byte here), the longest it waits for a worker's.
  std::chrono::steady_clock::duration PieceTime = std::chrono::microseconds(16);
};
std::atomic<std::uint64_t> ReadAhead::Hits{0};
std::atomic<std::uint64_t> ReadAhead::Misses{0};
std::atomic<std::uint64_t> ReadAhead::MadeByReader{0};

struct FileState {
  std::unique_ptr<Keystream> Cipher;
  std::unique_ptr<ReadAhead> Ahead;  // main databases only
  std::vector<std::uint8_t> Scratch;  // enciphered copy of a write; the caller's buffer stays untouched
  bool Registered = false;            // main database: its name is in the registry
};

// SQLite allocates szOsFile bytes per open file: this header, then the wrapped
// file of the default VFS.
struct CipherFile {
  sqlite3_file Base;
  sqlite3_file *Real;
  FileState *State;
  const char *Name;
};

// --- key hand-over --------------------------------------------------------

thread_local std::shared_ptr<const CipherKeySet> pendingKeys;

// The keys of each open main database, under the name pointer SQLite passed to
// xOpen. SQLite keeps a database's journal and WAL names in the same block as
// the database name, so sqlite3_filename_database() on a journal's name gives
// back that pointer: the journal takes the keys of its own connection even when
// two connections hold the same file under different keys.
struct RegisteredDb {
  std::string Path;
  std::shared_ptr<const CipherKeySet> Keys;
};
std::mutex registryLock;
std::map<const char *, RegisteredDb> &registry() {
  static std::map<const char *, RegisteredDb> map;
  return map;
}

std::shared_ptr<const CipherKeySet> settingKeys() { return cipherKeysFor(projectKey()); }

std::shared_ptr<const CipherKeySet> keysOfDatabase(const char *journalName) {
  if (journalName) {
    const char *db = sqlite3_filename_database(journalName);
    std::lock_guard<std::mutex> guard(registryLock);
    auto found = registry().find(db);
    if (found != registry().end()) return found->second.Keys;
  }
  return settingKeys();
}

// A super-journal is named after the main database of the transaction followed
// by "-mj" and random digits.
std::shared_ptr<const CipherKeySet> keysOfSuperJournal(const char *name) {
  if (name) {
    std::string path(name);
    const std::size_t cut = path.rfind("-mj");
    if (cut != std::string::npos) {
      path.resize(cut);
      std::lock_guard<std::mutex> guard(registryLock);
      for (const auto &entry : registry())
        if (entry.second.Path == path) return entry.second.Keys;
    }
  }
  return settingKeys();
}

// The keystream depends on the key and the offset only, with a fixed IV: the
// price of a format without a header. Two files under one key share it, and a
// page rewritten in place reuses its bytes; the separate subkeys at least keep
// a page and its journal copy apart.
std::unique_ptr<Keystream> makeCipher(const CipherKeySet::Key &key) { return std::make_unique<Keystream>(key); }

void applyKeystream(FileState &state, std::uint8_t *buffer, std::size_t length, sqlite3_int64 offset) {
  state.Cipher->apply(buffer, buffer, length, std::uint64_t(offset));
}

// A read's keystream: made ahead when the file is being read in order.
void decipherRead(FileState &state, std::uint8_t *buffer, std::size_t length, sqlite3_int64 offset) {
  if (state.Ahead && state.Ahead->apply(buffer, length, std::uint64_t(offset))) return;
  applyKeystream(state, buffer, length, offset);
}

CipherFile *cipherFile(sqlite3_file *file) { return reinterpret_cast<CipherFile *>(file); }

// --- sqlite3_io_methods -----------------------------------------------------

int fileClose(sqlite3_file *file) {
  CipherFile *f = cipherFile(file);
  int rc = SQLITE_OK;
  try {
    if (f->State && f->State->Registered) {
      std::lock_guard<std::mutex> guard(registryLock);
      registry().erase(f->Name);
    }
  } catch (...) {
    rc = SQLITE_IOERR_CLOSE;
  }
  if (f->Real->pMethods) {
    const int closed = f->Real->pMethods->xClose(f->Real);
    if (rc == SQLITE_OK) rc = closed;
    f->Real->pMethods = nullptr;
  }
  delete f->State;
  f->State = nullptr;
  file->pMethods = nullptr;
  return rc;
}

// The default VFS reads and writes at most 128 KiB at a time: it cuts a larger
// write short and calls it a full disk. SQLite asks for a page at most, but a
// caller of this VFS may ask for any length, so it goes in pieces.
constexpr int RealPiece = 65536;

int realRead(sqlite3_file *real, void *buffer, int amount, sqlite3_int64 offset) {
  auto *p = static_cast<char *>(buffer);
  for (int done = 0; done < amount;) {
    const int n = std::min(RealPiece, amount - done);
    const int rc = real->pMethods->xRead(real, p + done, n, offset + done);
    if (rc == SQLITE_IOERR_SHORT_READ) {
      // The piece was zero-filled past the end; so is everything after it.
      std::memset(p + done + n, 0, std::size_t(amount - done - n));
      return rc;
    }
    if (rc != SQLITE_OK) return rc;
    done += n;
  }
  return SQLITE_OK;
}

int fileRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
  CipherFile *f = cipherFile(file);
  try {
    const int rc = realRead(f->Real, buffer, amount, offset);
    if (rc == SQLITE_OK) {
      decipherRead(*f->State, static_cast<std::uint8_t *>(buffer), std::size_t(amount), offset);
    } else if (rc == SQLITE_IOERR_SHORT_READ) {
      // The default VFS zero-fills past the end; those zeros must stay zeros.
      sqlite3_int64 size = 0;
      if (f->Real->pMethods->xFileSize(f->Real, &size) != SQLITE_OK) return SQLITE_IOERR_READ;
      const sqlite3_int64 present = std::min<sqlite3_int64>(amount, std::max<sqlite3_int64>(0, size - offset));
      if (present > 0) applyKeystream(*f->State, static_cast<std::uint8_t *>(buffer), std::size_t(present), offset);
    }
    return rc;
  } catch (...) {
    return SQLITE_IOERR_READ;
  }
}

int fillWithZeros(CipherFile &f, sqlite3_int64 from, sqlite3_int64 to) {
  FileState &state = *f.State;
  const std::size_t chunk = 65536;
  while (from < to) {
    const std::size_t length = std::size_t(std::min<sqlite3_int64>(to - from, sqlite3_int64(chunk)));
    state.Scratch.assign(length, 0);
    applyKeystream(state, state.Scratch.data(), length, from);
    const int rc = f.Real->pMethods->xWrite(f.Real, state.Scratch.data(), int(length), from);
    if (rc != SQLITE_OK) return rc;
    from += sqlite3_int64(length);
  }
  return SQLITE_OK;
}

int fileWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) {
  CipherFile *f = cipherFile(file);
  try {
    FileState &state = *f->State;
    sqlite3_int64 size = 0;
    int rc = f->Real->pMethods->xFileSize(f->Real, &size);
    if (rc != SQLITE_OK) return rc;
    if (offset > size) {
      // A hole would read back as keystream, not zeros: fill it with enciphered zeros.
      const int rcFill = fillWithZeros(*f, size, offset);
      if (rcFill != SQLITE_OK) return rcFill;
    }
    const auto *in = static_cast<const std::uint8_t *>(buffer);
    for (int done = 0; done < amount;) {
      const int n = std::min(RealPiece, amount - done);
      if (state.Scratch.size() < std::size_t(n)) state.Scratch.resize(std::size_t(n));
      state.Cipher->apply(in + done, state.Scratch.data(), std::size_t(n), std::uint64_t(offset + done));
      rc = f->Real->pMethods->xWrite(f->Real, state.Scratch.data(), n, offset + done);
      if (rc != SQLITE_OK) return rc;
      done += n;
    }
    return SQLITE_OK;
  } catch (...) {
    return SQLITE_IOERR_WRITE;
  }
}

int fileTruncate(sqlite3_file *file, sqlite3_int64 size) {
  CipherFile *f = cipherFile(file);
  try {
    sqlite3_int64 current = 0;
    const int rc = f->Real->pMethods->xFileSize(f->Real, &current);
    if (rc != SQLITE_OK) return rc;
    // Growing must read back as zeros too.
    if (size > current) return fillWithZeros(*f, current, size);
    return f->Real->pMethods->xTruncate(f->Real, size);
  } catch (...) {
    return SQLITE_IOERR_TRUNCATE;
  }
}

int fileSync(sqlite3_file *file, int flags) {
  CipherFile *f = cipherFile(file);
  return f->Real->pMethods->xSync(f->Real, flags);
}

int fileSize(sqlite3_file *file, sqlite3_int64 *size) {
  CipherFile *f = cipherFile(file);
  return f->Real->pMethods->xFileSize(f->Real, size);
}

int fileLock(sqlite3_file *file, int level) {
  CipherFile *f = cipherFile(file);
  return f->Real->pMethods->xLock(f->Real, level);
}

int fileUnlock(sqlite3_file *file, int level) {
  CipherFile *f = cipherFile(file);
  return f->Real->pMethods->xUnlock(f->Real, level);
}

int fileCheckReservedLock(sqlite3_file *file, int *result) {
  CipherFile *f = cipherFile(file);
  return f->Real->pMethods->xCheckReservedLock(f->Real, result);
}

int fileControl(sqlite3_file *file, int op, void *arg) {
  CipherFile *f = cipherFile(file);
  if (op == SQLITE_FCNTL_MMAP_SIZE) {
    // A mapping would hand SQLite enciphered pages; reads always go through xRead.
    if (arg) *static_cast<sqlite3_int64 *>(arg) = 0;
    return SQLITE_OK;
  }
  return f->Real->pMethods->xFileControl(f->Real, op, arg);
}

int fileSectorSize(sqlite3_file *file) {
  CipherFile *f = cipherFile(file);
  return f->Real->pMethods->xSectorSize(f->Real);
}

int fileDeviceCharacteristics(sqlite3_file *file) {
  CipherFile *f = cipherFile(file);
  return f->Real->pMethods->xDeviceCharacteristics(f->Real);
}

// The shared-memory index of a WAL holds page numbers and checksums only; it
// passes through unchanged.
int fileShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **pointer) {
  CipherFile *f = cipherFile(file);
  if (f->Real->pMethods->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return f->Real->pMethods->xShmMap(f->Real, region, size, extend, pointer);
}

int fileShmLock(sqlite3_file *file, int offset, int n, int flags) {
  CipherFile *f = cipherFile(file);
  if (f->Real->pMethods->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  return f->Real->pMethods->xShmLock(f->Real, offset, n, flags);
}

void fileShmBarrier(sqlite3_file *file) {
  CipherFile *f = cipherFile(file);
  if (f->Real->pMethods->iVersion >= 2) f->Real->pMethods->xShmBarrier(f->Real);
}

int fileShmUnmap(sqlite3_file *file, int deleteFlag) {
  CipherFile *f = cipherFile(file);
  if (f->Real->pMethods->iVersion < 2) return SQLITE_OK;
  return f->Real->pMethods->xShmUnmap(f->Real, deleteFlag);
}

int fileFetch(sqlite3_file *, sqlite3_int64, int, void **pointer) {
  *pointer = nullptr;  // SQLite then reads the page through xRead
  return SQLITE_OK;
}

int fileUnfetch(sqlite3_file *, sqlite3_int64, void *) { return SQLITE_OK; }

const sqlite3_io_methods cipherMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

// --- sqlite3_vfs ----------------------------------------------------------------

// The key is checked before SQLite reads anything else: with a wrong key a hot
// journal would read as garbage and SQLite would delete it, and with it the
// rollback of a crashed transaction.
int checkMainDatabase(CipherFile *f, FileState &state, int flags) {
  sqlite3_int64 size = 0;
  int rc = f->Real->pMethods->xFileSize(f->Real, &size);
  if (rc != SQLITE_OK) return rc;
  if (size == 0) {
    // An empty file is a new database only when the caller asked to create one;
    // otherwise it is not a project (and a WAL beside it could not be checked).
    return (flags & SQLITE_OPEN_CREATE) ? SQLITE_OK : SQLITE_NOTADB;
  }
  std::uint8_t header[sizeof sqliteMagic];
  rc = f->Real->pMethods->xRead(f->Real, header, int(sizeof header), 0);
  if (rc == SQLITE_IOERR_SHORT_READ) return SQLITE_NOTADB;
  if (rc != SQLITE_OK) return rc;
  applyKeystream(state, header, sizeof header, 0);
  return std::memcmp(header, sqliteMagic, sizeof header) == 0 ? SQLITE_OK : SQLITE_NOTADB;
}

int vfsOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags) {
  CipherFile *f = cipherFile(file);
  f->Base.pMethods = nullptr;
  f->Real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + sizeof(CipherFile));
  f->Real->pMethods = nullptr;
  f->State = nullptr;
  f->Name = name;
  sqlite3_vfs *real = static_cast<sqlite3_vfs *>(vfs->pAppData);
  try {
    auto state = std::make_unique<FileState>();
    std::shared_ptr<const CipherKeySet> keys;
    if (flags & SQLITE_OPEN_MAIN_DB) {
      keys = pendingKeys ? pendingKeys : settingKeys();
      state->Cipher = makeCipher(keys->MainDb);
      state->Ahead = std::make_unique<ReadAhead>(state->Cipher->cipher());
    } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
      state->Cipher = makeCipher(keysOfDatabase(name)->Journal);
    } else if (flags & SQLITE_OPEN_WAL) {
      state->Cipher = makeCipher(keysOfDatabase(name)->Wal);
    } else if (flags & SQLITE_OPEN_SUPER_JOURNAL) {
      state->Cipher = makeCipher(keysOfSuperJournal(name)->SuperJournal);
    } else {
      // Temporary databases, statement journals, sort files: never reopened.
      state->Cipher = makeCipher(randomCipherKey());
    }
    state->Scratch.reserve(8192);

    int rc = real->xOpen(real, name, f->Real, flags, outFlags);
    if (rc != SQLITE_OK) {
      if (f->Real->pMethods) f->Real->pMethods->xClose(f->Real);
      f->Real->pMethods = nullptr;
      return rc;
    }
    if (flags & SQLITE_OPEN_MAIN_DB) {
      rc = checkMainDatabase(f, *state, flags);
      if (rc != SQLITE_OK) {
        f->Real->pMethods->xClose(f->Real);
        f->Real->pMethods = nullptr;
        return rc;
      }
      if (name) {
        std::lock_guard<std::mutex> guard(registryLock);
        registry()[name] = RegisteredDb{std::string(name), keys};
        state->Registered = true;
      }
    }
    f->State = state.release();
    f->Base.pMethods = &cipherMethods;
    return SQLITE_OK;
  } catch (...) {
    if (f->Real->pMethods) f->Real->pMethods->xClose(f->Real);
    f->Real->pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
}

sqlite3_vfs *wrapped(sqlite3_vfs *vfs) { return static_cast<sqlite3_vfs *>(vfs->pAppData); }

int vfsDelete(sqlite3_vfs *vfs, const char *name, int syncDir) {
  return wrapped(vfs)->xDelete(wrapped(vfs), name, syncDir);
}
int vfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *result) {
  return wrapped(vfs)->xAccess(wrapped(vfs), name, flags, result);
}
int vfsFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out) {
  return wrapped(vfs)->xFullPathname(wrapped(vfs), name, size, out);
}
void *vfsDlOpen(sqlite3_vfs *vfs, const char *name) { return wrapped(vfs)->xDlOpen(wrapped(vfs), name); }
void vfsDlError(sqlite3_vfs *vfs, int size, char *out) { wrapped(vfs)->xDlError(wrapped(vfs), size, out); }
void (*vfsDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void) {
  return wrapped(vfs)->xDlSym(wrapped(vfs), handle, symbol);
}
void vfsDlClose(sqlite3_vfs *vfs, void *handle) { wrapped(vfs)->xDlClose(wrapped(vfs), handle); }
int vfsRandomness(sqlite3_vfs *vfs, int size, char *out) {
  return wrapped(vfs)->xRandomness(wrapped(vfs), size, out);
}
int vfsSleep(sqlite3_vfs *vfs, int micro) { return wrapped(vfs)->xSleep(wrapped(vfs), micro); }
int vfsCurrentTime(sqlite3_vfs *vfs, double *now) { return wrapped(vfs)->xCurrentTime(wrapped(vfs), now); }
int vfsGetLastError(sqlite3_vfs *vfs, int size, char *out) {
  return wrapped(vfs)->xGetLastError ? wrapped(vfs)->xGetLastError(wrapped(vfs), size, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *now) {
  return wrapped(vfs)->xCurrentTimeInt64(wrapped(vfs), now);
}

sqlite3_vfs *registerCipherVfs() {
  configureSqlite();
  sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
  static sqlite3_vfs vfs;
  std::memset(&vfs, 0, sizeof vfs);
  vfs.iVersion = 2;
  vfs.szOsFile = int(sizeof(CipherFile)) + real->szOsFile;
  vfs.mxPathname = real->mxPathname;
  vfs.zName = vfsName;
  vfs.pAppData = real;
  vfs.xOpen = vfsOpen;
  vfs.xDelete = vfsDelete;
  vfs.xAccess = vfsAccess;
  vfs.xFullPathname = vfsFullPathname;
  vfs.xDlOpen = real->xDlOpen ? vfsDlOpen : nullptr;
  vfs.xDlError = real->xDlError ? vfsDlError : nullptr;
  vfs.xDlSym = real->xDlSym ? vfsDlSym : nullptr;
  vfs.xDlClose = real->xDlClose ? vfsDlClose : nullptr;
  vfs.xRandomness = vfsRandomness;
  vfs.xSleep = vfsSleep;
  vfs.xCurrentTime = vfsCurrentTime;
  vfs.xGetLastError = vfsGetLastError;
  if (real->iVersion >= 2 && real->xCurrentTimeInt64) {
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
  } else {
    vfs.iVersion = 1;
  }
  sqlite3_vfs_register(&vfs, 0);
  return &vfs;
}

}  // namespace

const char *cipherVfsName() {
  static sqlite3_vfs *vfs = registerCipherVfs();
  return vfs->zName;
}

CipherKeyScope::CipherKeyScope(const QString &key) : Keys(cipherKeysFor(key)), Previous(pendingKeys) {
  cipherVfsName();
  pendingKeys = Keys;
}

CipherKeyScope::~CipherKeyScope() { pendingKeys = Previous; }

std::uint64_t cipherReadAheadHits() { return ReadAhead::Hits.load(); }
std::uint64_t cipherReadAheadPiecesMadeByReader() { return ReadAhead::MadeByReader.load(); }
std::uint64_t cipherReadAheadMisses() { return ReadAhead::Misses.load(); }

void refuseNonProjectFile(const QString &path) {
  const QFileInfo info(path);
  if (!info.exists()) return;
  // Opening a FIFO would wait for a writer for ever; a folder or a device is
  // never a project, whatever SQLite would make of it.
  if (info.isDir()) throw ZelqaError(QStringLiteral("%1 is a folder, not a project file").arg(path), TErrorKind::Refused);
  if (!info.isFile())
    throw ZelqaError(QStringLiteral("%1 is not a regular file (a FIFO, a device or a socket), not a project file").arg(path),
                     TErrorKind::Refused);
}

namespace {
void openProjectWith(SqliteDatabase &db, const QString &path, bool create, const QString &key, int flags) {
  refuseNonProjectFile(path);
  {
    CipherKeyScope scope(key);
    db.open(path, flags, cipherVfsName());
  }
  try {
    db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    db.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(pageCacheKiBFor(QFileInfo(path).size())));
    // Reading the schema reads page 1 and every schema page: a damaged file fails
    // here rather than at the caller's first statement.
    SqliteStatement schema(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    schema.step();
    if (create) {
      SqliteStatement pages(db, QStringLiteral("PRAGMA page_count"));
      if (pages.step() && pages.value(0).toLongLong() == 0) {
        // Give a new file its first page now, so it is bound to this key: an
        // empty file would open under any key.
        db.exec(QStringLiteral("PRAGMA user_version=0"));
      }
    }
  } catch (const ZelqaError &) {
    const bool busy = isBusyError(db.handle());
    db.close();
    if (busy) throw ZelqaError(projectInUseMessage(), TErrorKind::Busy);
    throw;
  } catch (...) {
    db.close();
    throw;
  }
}

}  // namespace

void openProjectConnection(SqliteDatabase &db, const QString &path, bool create, const QString &key) {
  openProjectWith(db, path, create, key, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
}

void openProjectConnection(SqliteDatabase &db, const QString &path, bool create) {
  openProjectConnection(db, path, create, projectKey());
}

void openProjectConnectionUnread(SqliteDatabase &db, const QString &path) {
  refuseNonProjectFile(path);
  {
    CipherKeyScope scope(projectKey());
    db.open(path, SQLITE_OPEN_READWRITE, cipherVfsName());
  }
  try {
    db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
  } catch (...) {
    db.close();
    throw;
  }
  db.setCacheSizeOnceSchemaRead(pageCacheKiBFor(QFileInfo(path).size()));
}

void openProjectReadOnly(SqliteDatabase &db, const QString &path) {
  openProjectWith(db, path, false, projectKey(), SQLITE_OPEN_READONLY);
}
