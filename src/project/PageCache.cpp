#include "PageCache.h"

#include <QSettings>

namespace {
constexpr int DefaultMiB = 64;
// A cache is memory a connection may take; more than a few GiB is a typo.
constexpr int MaxMiB = 4096;
int overrideMiB = 0;

int settingMiB() {
  static const int mib = [] {
    QSettings settings(QStringLiteral("ZELQA"), QStringLiteral("ZELQA"));
    bool ok = false;
    const int value = settings.value(QStringLiteral("Database/PageCacheMiB"), DefaultMiB).toInt(&ok);
    return ok && value > 0 && value <= MaxMiB ? value : DefaultMiB;
  }();
  return mib;
}
}  // namespace

int pageCacheKiB() { return (overrideMiB > 0 ? overrideMiB : settingMiB()) * 1024; }

void setPageCacheOverride(int mib) { overrideMiB = mib > 0 && mib <= MaxMiB ? mib : 0; }
