#include "PageCache.h"

#include <algorithm>

#include "Settings.h"

int pageCacheKiB() { return settingInt(TSetting::PageCacheMiB) * 1024; }

void setPageCacheOverride(int mib) { overrideSetting(TSetting::PageCacheMiB, mib > 0 ? QVariant(mib) : QVariant()); }

int pageCacheKiBFor(long long fileBytes) {
  // The smallest cache given, and the room a file may grow by in a session.
  constexpr long long MinKiB = 2048;
  const long long fileKiB = (fileBytes + 1023) / 1024;
  return int(std::min<long long>(pageCacheKiB(), std::max(MinKiB, fileKiB + fileKiB / 4)));
}
