#pragma once

#include <functional>
#include <string>
#include <thread>

class Socket;

// A thread that accepts connections on a listener until stop(); each accepted socket goes to
// the handler. stop() wakes the thread through a pipe and joins it.
class AcceptLoop {
public:
    using Handler = std::function<void(Socket)>;

    AcceptLoop() = default;
    ~AcceptLoop();
    AcceptLoop(const AcceptLoop&) = delete;
    AcceptLoop& operator=(const AcceptLoop&) = delete;

    // what names the connections in the log ("connections", "transfers").
    bool start(const Socket& listener, std::string what, Handler handler, std::string* error);
    void stop();

private:
    void run(int listener);
    void closePipe();

    std::string mWhat;
    Handler mHandler;
    int mWakeRead = -1;
    int mWakeWrite = -1;
    std::thread mThread;
};
