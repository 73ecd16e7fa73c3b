#pragma once
// Key material of the project-file cipher. One project key text yields one set
// of Blowfish keys, one per kind of file SQLite keeps beside a database, so the
// same bytes at the same offset never share a keystream across those files.

#include <QByteArray>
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

// The key set of `keyText` as bytes, and the way back: a process that hands
// its work to child processes of its own passes the set along, so that each
// child opens the project without deriving the key again. Adopting bytes of
// the wrong size does nothing (the child derives the key as usual).
QByteArray cipherKeyMaterial(const QString &keyText);
void adoptCipherKeyMaterial(const QString &keyText, const QByteArray &material);

// A fresh random key for a temporary file that is never opened again.
CipherKeySet::Key randomCipherKey();
