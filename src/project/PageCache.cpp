#include "PageCache.h"

#include "Settings.h"

int pageCacheKiB() { return settingInt(TSetting::PageCacheMiB) * 1024; }

void setPageCacheOverride(int mib) { overrideSetting(TSetting::PageCacheMiB, mib > 0 ? QVariant(mib) : QVariant()); }
