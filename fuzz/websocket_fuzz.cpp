// WebSocket frame reader of a server-role socket: after a valid upgrade request, the input
// (after one byte of set-up) arrives in chunks of varying size and is read as messages.
#include "fuzzsocketfeeder.h"

#include "apisocket/ApiSocket.h"

#include <cstdlib>

namespace {

const char kUpgrade[] = "GET /api HTTP/1.1\r\nHost: fuzz\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Origin: http://fuzz\r\nSec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string input = kUpgrade;
    input.append(reinterpret_cast<const char*>(data + 1), size - 1);
    FuzzSocketFeeder feeder(std::move(input), data[0]);

    ApiSocket socket;
    socket.acceptConnection(feeder.takeOurs(), nullptr, nullptr);
    // The upgrade itself may arrive split; it must always be accepted.
    if (socket.receiveMessage(nullptr) != ApiSocket::Result::SwitchedToWebSocket)
        std::abort();
    std::string message;
    for (;;) {
        int result = socket.receiveMessage(&message);
        if (result != ApiSocket::Result::Done && result != ApiSocket::Result::Empty
            && result != ApiSocket::Result::PingAnswered)
            break;
        if (message.size() > ApiSocket::kWebSocketMessageLimit)
            std::abort();
    }
    socket.close();
    return 0;
}
