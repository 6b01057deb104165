#pragma once

#include "apiclient/APIResponse.h"

#include <functional>
#include <string>
#include <string_view>

namespace zx::velmorant {

// Reads a "send.getManifestFiles" response without building a tree: "success", "message" and
// "errorType" go into response, and each "destPath" of "return"/"fileMappings" goes to destPath
// in list order. False (the response then says why) when the text is not valid JSON.
bool readManifestDestPaths(const std::string& text, const std::function<void(std::string_view)>& destPath,
                           APIResponse& response);

} // namespace zx::velmorant
