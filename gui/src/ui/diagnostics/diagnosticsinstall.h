#pragma once

class PageRegistry;

// The meta-types of the diagnostics windows' requests; they have no page.
void installDiagnostics(PageRegistry& registry);
