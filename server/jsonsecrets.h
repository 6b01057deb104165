#pragma once

namespace qv {
class JsonNode;
}

// Overwrites every string below node (keys stay) in place. For parsed documents that carried
// secrets, such as sandbox roots with their passwords and keys, once their values have been
// copied into records that wipe themselves.
void wipeJsonStrings(const qv::JsonNode& node);
