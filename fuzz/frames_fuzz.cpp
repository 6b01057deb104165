// Native frame receiver: the input (after two bytes of set-up) arrives in chunks of varying
// size and is read as messages until the stream is refused or ends.
#include "fuzzsocketfeeder.h"

#include "apisocket/ApiSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint32_t seed = data[0];
    bool serverRole = (data[1] & 1) != 0;
    FuzzSocketFeeder feeder(std::string(reinterpret_cast<const char*>(data + 2), size - 2), seed);

    ApiSocket socket;
    socket.setMessageLimit(1 << 20);
    if (serverRole) {
        socket.acceptConnection(feeder.takeOurs(), nullptr, nullptr);
    } else {
        socket.adopt(feeder.takeOurs(), zx::NetAddress());
        socket.Establish("VM", "VZ", true, nullptr);
    }
    std::string message;
    for (;;) {
        int result = socket.receiveMessage(&message);
        if (result != ApiSocket::Result::Done && result != ApiSocket::Result::Empty
            && result != ApiSocket::Result::SwitchedToWebSocket && result != ApiSocket::Result::PingAnswered)
            break;
    }
    socket.close();
    return 0;
}
