#pragma once

class PageRegistry;

// The meta-types of the server configuration dialog; it has no page.
void installServerConfig(PageRegistry& registry);
