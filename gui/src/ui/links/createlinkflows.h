#pragma once

#include "core/links/createlinkparams.h"

#include <QString>

// The two link creation flows of the panels: ask for the options, make the link while the
// window waits dimmed, then show its message. Each returns a LinkCreationOutcome and leaves the
// status text in text. When mayExist is given it is set when the server did not answer in time,
// so that the link may have been made all the same.
int createDownloadLink(const CreateDownloadLinkParams& params, QString& text, bool* mayExist = nullptr);
int createUploadLink(const CreateUploadLinkParams& params, QString& text, int apiVersion, bool* mayExist = nullptr);
