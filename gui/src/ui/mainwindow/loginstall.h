#pragma once

class PageRegistry;

// The log page, whose links the main window follows.
void installLogPage(PageRegistry& registry);
