#pragma once

#include <QString>

// Clears the test settings store, so that every test starts as a first start.
void clearTestSettings();
