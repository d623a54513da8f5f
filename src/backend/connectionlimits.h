#pragma once

#include <QtGlobal>

#include <chrono>

// What one client connection may cost the server. A request over a limit is
// refused as soon as that shows (its headers, its declared length), not after
// it has been read into memory.
struct ConnectionLimits
{
    qsizetype maxHeaderBytes = 16 * 1024; // request line and headers
    qsizetype maxBodyBytes = 64 * 1024;
    // From the first byte of a request to the end of its headers.
    std::chrono::milliseconds headerTimeout{10000};
    // No byte in or out for this long closes the connection.
    std::chrono::milliseconds idleTimeout{30000};
    // How long accepting pauses when the process is out of file descriptors.
    std::chrono::milliseconds acceptBackoff{250};
    // Descriptors kept out of the connections' share, for the process's own
    // files, threads and listening sockets.
    int reservedFileDescriptors = 24;
};
