#pragma once

class PageRegistry;

// Every subsystem's page and meta-types, installed once in the one list of applicationpages.cpp.
const PageRegistry& applicationPages();
