#pragma once

#include <QString>

// The name of what limited a transfer (limiting-factor codes 0 to 9); empty for any other code.
QString bottleneckName(int code);
