#pragma once

class PageRegistry;

// The welcome page, whose cards switch to the other pages.
void installWelcomePage(PageRegistry& registry);
