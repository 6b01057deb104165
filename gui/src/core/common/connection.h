#pragma once

// The connection state of a Location as one panel sees it.
using Connection = int;

namespace connection_state {
constexpr Connection NotConnected = 0;
constexpr Connection Connecting = 1;
constexpr Connection Connected = 2;
} // namespace connection_state
