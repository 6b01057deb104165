#pragma once

class PageRegistry;

// The Locations page and the meta-types of the Locations' requests.
void installLocationsPage(PageRegistry& registry);
