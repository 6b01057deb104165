#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

// The mapping types of the sandbox mapping editor. The code is what an item of the type selector
// carries, and also the index of the type's page and of its page state.
enum SandboxMappingType : int {
    FilePathMappingType = 0,
    NetShareMappingType = 1,
    S3BucketMappingType = 2,
    BackblazeMappingType = 3,
    WasabiMappingType = 4,
};

// Service domains by which a stored endpoint is recognised as one of the providers with a page of
// their own, and the example hosts their endpoint fields show.
inline constexpr char kBackblazeServiceDomain[] = "backblazeb2.com";
inline constexpr char kWasabiServiceDomain[] = "wasabisys.com";
inline constexpr char kBackblazeEndpointExample[] = "s3.us-west-004.backblazeb2.com";
inline constexpr char kWasabiEndpointExample[] = "s3.us-east-1.wasabisys.com";

// The page a stored S3 root opens on: Backblaze or Wasabi when the endpoint contains that
// provider's domain in any letter case (Backblaze first), else the generic S3 Bucket page.
SandboxMappingType cloudMappingType(const std::string& endpointOverride);

// The share path after the share name was edited: the new share name in place of the old one at
// the front of the path, the rest of the path kept; the name and one backslash when the path has
// no part to keep.
QString completedSharePath(const QString& shareName, const QString& sharePath);

// A proxy port as saved: 0 for an empty field or one that is not a 16-bit decimal number.
uint16_t proxyPortFromText(const QString& text);

// What the user typed, as UTF-8: with blanks cut at both ends only (paths, bucket names and
// keys, where inner blanks belong to the value), or simplified (names).
std::string trimmedUtf8(const QString& text);
std::string simplifiedUtf8(const QString& text);

// The plain text of a protected secret, up to its first NUL; the temporary copy is wiped.
std::string plainSecret(const QByteArray& protectedValue);
