#include "CipherKeys.h"

#include "ProjectKey.h"
#include "core/ZelqaError.h"

#include <botan/hash.h>
#include <botan/kdf.h>
#include <botan/pwdhash.h>
#include <botan/system_rng.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Botan locks a pool of pages (one mlock call per page) the first time it
// allocates key memory, which costs a short command more than deriving the
// key itself. Key buffers are still wiped when freed. Set before Botan's first
// allocation, which comes after static initialisation; a value the user set
// is kept.
[[maybe_unused]] const bool lockedPoolOff = [] { return setenv("BOTAN_MLOCK_POOL_SIZE", "0", 0) == 0; }();

// Part of the file format: changing any of these makes every existing project
// unreadable. A new format gets a new version in the salt.
const char *const kdfName = "PBKDF2(SHA-256)";
const std::size_t kdfIterations = 20000;
const char *const kdfSalt = "ZELQA project file cipher v1";
const char *const subkeyKdfName = "HKDF(SHA-256)";

void deriveSubkey(Botan::KDF &kdf, const Botan::secure_vector<std::uint8_t> &master, const char *label,
                  CipherKeySet::Key &out) {
  const std::string context(label);
  kdf.kdf(out.data(), out.size(), master.data(), master.size(), nullptr, 0,
          reinterpret_cast<const std::uint8_t *>(context.data()), context.size());
}

std::shared_ptr<const CipherKeySet> deriveKeys(const QByteArray &keyText) {
  auto family = Botan::PasswordHashFamily::create_or_throw(kdfName);
  auto pbkdf = family->from_params(kdfIterations);
  Botan::secure_vector<std::uint8_t> master(32);
  const std::string salt(kdfSalt);
  pbkdf->derive_key(master.data(), master.size(), keyText.constData(), std::size_t(keyText.size()),
                    reinterpret_cast<const std::uint8_t *>(salt.data()), salt.size());
  auto kdf = Botan::KDF::create_or_throw(subkeyKdfName);
  auto keys = std::make_shared<CipherKeySet>();
  deriveSubkey(*kdf, master, "main database", keys->MainDb);
  deriveSubkey(*kdf, master, "rollback journal", keys->Journal);
  deriveSubkey(*kdf, master, "write-ahead log", keys->Wal);
  deriveSubkey(*kdf, master, "super-journal", keys->SuperJournal);
  return keys;
}

// The cache is indexed by a digest so the key text itself is not kept around.
std::string cacheIndex(const QByteArray &text) {
  auto sha = Botan::HashFunction::create_or_throw("SHA-256");
  sha->update(reinterpret_cast<const std::uint8_t *>(text.constData()), std::size_t(text.size()));
  const Botan::secure_vector<std::uint8_t> digest = sha->final();
  return std::string(digest.begin(), digest.end());
}

std::mutex cacheLock;
std::map<std::string, std::shared_ptr<const CipherKeySet>> keyCache;
}  // namespace

std::shared_ptr<const CipherKeySet> cipherKeysFor(const QString &keyText) {
  // The key derivation refuses longer keys with an exception of its own.
  if (keyText.toUtf8().size() > MaxProjectKeyBytes) throw ZelqaError(projectKeyProblem(keyText));
  const QByteArray text = keyText.toUtf8();
  const std::string index = cacheIndex(text);
  std::lock_guard<std::mutex> guard(cacheLock);
  auto found = keyCache.find(index);
  if (found != keyCache.end()) return found->second;
  auto keys = deriveKeys(text);
  keyCache.emplace(index, keys);
  return keys;
}

QByteArray cipherKeyMaterial(const QString &keyText) {
  const std::shared_ptr<const CipherKeySet> keys = cipherKeysFor(keyText);
  QByteArray out;
  for (const CipherKeySet::Key *k : {&keys->MainDb, &keys->Journal, &keys->Wal, &keys->SuperJournal})
    out.append(reinterpret_cast<const char *>(k->data()), qsizetype(k->size()));
  return out;
}

void adoptCipherKeyMaterial(const QString &keyText, const QByteArray &material) {
  if (material.size() != qsizetype(4 * CipherKeySet::KeyLength)) return;
  const QByteArray text = keyText.toUtf8();
  if (text.size() > MaxProjectKeyBytes) return;
  auto keys = std::make_shared<CipherKeySet>();
  const char *from = material.constData();
  for (CipherKeySet::Key *k : {&keys->MainDb, &keys->Journal, &keys->Wal, &keys->SuperJournal}) {
    std::memcpy(k->data(), from, k->size());
    from += k->size();
  }
  const std::string index = cacheIndex(text);
  std::lock_guard<std::mutex> guard(cacheLock);
  keyCache.emplace(index, std::move(keys));
}

CipherKeySet::Key randomCipherKey() {
  CipherKeySet::Key key;
  Botan::system_rng().randomize(key.data(), key.size());
  return key;
}
