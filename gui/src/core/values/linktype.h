#pragma once

// Placeholder until shared links are built: the kind of a shared link.
enum class LinkType : int { Download = 0, Upload = 1 };
