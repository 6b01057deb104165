#pragma once

class PageRegistry;

// The shared links page and the meta-types of the link requests.
void installSharedLinksPage(PageRegistry& registry);
