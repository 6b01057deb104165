#pragma once

class PageRegistry;

// The watch folders page and the meta-types of the watch-folder entries.
void installWatchFoldersPage(PageRegistry& registry);
