#pragma once

#include "server/commandresult.h"
#include "server/session.h"

#include <memory>
#include <optional>
#include <string>

class SandboxResolver;
class ServerState;

// What a download-link login reaches: the one manifest of its link, while the link lives.
// Nothing for a session that is no download-link login; an empty id once its link has been
// deleted or has expired.
std::optional<std::string> downloadLinkManifest(ServerState& server, const Session::State& state);

// Whether state is a link login whose link has been deleted or has expired: the login has ended,
// and no command that needs a login runs for it any more.
bool linkEnded(ServerState& server, const Session::State& state);

// What records made through a link keep to name it: a digest of its token, which gives the
// token away to nobody who reads them. Empty only when the digest cannot be made.
std::string linkIdentity(const std::string& token);

// A download-link login starts a transfer of its manifest: counts one download of the link, or
// refuses (throws CommandRefusal) past its limit or expiry or for another manifest. The files
// are read with the roots of the link's owner, who chose them.
std::shared_ptr<SandboxResolver> claimLinkDownload(ServerState& server, const Session::State& state,
                                                   const std::string& manifestId);
