#pragma once
// The page cache of every project connection. Each page read from a project
// file is deciphered, so a cache that holds a typical teaching database whole
// deciphers each page about once per connection. The size is a setting
// ("Database/PageCacheMiB", default 64); a process may override it.

// The cache size in KiB, for PRAGMA cache_size=-N (the setting's range: 1 to 4096 MiB).
int pageCacheKiB();
// Overrides the setting for this process (MiB); 0 or less drops the override.
void setPageCacheOverride(int mib);
