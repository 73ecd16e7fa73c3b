#pragma once
// Key material of the project-file cipher. One project key text yields one set
// of Blowfish keys, one per kind of file SQLite keeps beside a database, so the
// same bytes at the same offset never share a keystream across those files.

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

struct CipherKeySet {
  static constexpr std::size_t KeyLength = 32;  // Blowfish takes up to 56 bytes
  using Key = std::array<std::uint8_t, KeyLength>;
  Key MainDb;
  Key Journal;
  Key Wal;
  Key SuperJournal;
};

// The key set of `keyText`, derived on the first request and kept for the rest
// of the run (derivation is deliberately slow). Thread-safe.
std::shared_ptr<const CipherKeySet> cipherKeysFor(const QString &keyText);

// A fresh random key for a temporary file that is never opened again.
CipherKeySet::Key randomCipherKey();
