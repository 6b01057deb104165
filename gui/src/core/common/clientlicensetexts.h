#pragma once

// One shipped component and its licence text, UTF-8.
struct ClientLicenseText {
    const char* name;
    const char* text;
};

// Written at build time from the system's package copyright files.
extern const ClientLicenseText kClientLicenseTexts[];
extern const int kClientLicenseTextCount;
