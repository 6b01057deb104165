#pragma once

#include "apiclient/APIResponse.h"

#include <functional>
#include <string>
#include <string_view>

namespace zx::velmorant {

// Reads a "send.getManifestFiles" response without building a tree: "success", "message" and
// "errorType" go into response, and each "destPath" of "return"/"fileMappings" goes to destPath
// in list order. The text is parsed in place (changed). False (the response then says why) when
// it is not valid JSON.
bool readManifestDestPaths(std::string& text, const std::function<void(std::string_view)>& destPath,
                           APIResponse& response);

} // namespace zx::velmorant
