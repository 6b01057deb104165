#pragma once

#include "core/sendreceive/serverfilerequest.h"

#include <cstdint>
#include <string>

// The file commands of a test transfer, as jobs for ServerFileRequest.

// Creates (or resizes) the generated file: answer 1 when the server made it, 0 with the server's
// message otherwise.
ServerFileRequest::Job createTestFileJob(const std::string& path, uint64_t size);
// Removes a generated file: answer 1 when removed, 0 otherwise (a file that was never made).
ServerFileRequest::Job removeTestFileJob(const std::string& path);
// The write-access check of a folder: the answer of checkFolderWriteAccess.
ServerFileRequest::Job writeAccessJob(const std::string& folder);
