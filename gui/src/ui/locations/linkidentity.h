#pragma once

class Location;
class QWidget;

// A Location made from a link has not been through the editor, so nobody has checked its
// server yet. This fetches the certificate the server presents and shows its subject and SHA-256
// fingerprint; the identity is pinned only when the user accepts it, before the first login.
// A Location that needs no check (plain loopback) or already has a pinned identity passes as it
// is. False when the user declines.
bool confirmLinkIdentity(Location& location, QWidget* parent);

// Whether confirmLinkIdentity would ask: the Location checks identities and has none pinned yet.
bool needsLinkIdentity(const Location& location);
