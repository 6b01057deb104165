#pragma once

// The number of Locations in the process's Location list, the Local Location included; 0 when
// there is no list.
int locationCount();
