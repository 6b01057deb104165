#pragma once

class PageRegistry;

// The transfers page, its models and the monitor's meta-types.
void installTransfersPage(PageRegistry& registry);
