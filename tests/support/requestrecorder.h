#pragma once

// A web server on 127.0.0.1 that answers nothing useful and writes down every connection
// made to it, for tests that show the program asks no server for anything. Python's
// socket server, on a port the system chooses; it ends with the object (or with the test,
// when its input closes).

#include <string>
#include <vector>

#include <sys/types.h>

namespace talvex::testing {

class RequestRecorder
{
public:
    // Returns once the server listens; port() is 0 when it could not be started.
    explicit RequestRecorder(const std::string &logPath);
    ~RequestRecorder();
    RequestRecorder(const RequestRecorder &) = delete;
    RequestRecorder &operator=(const RequestRecorder &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    std::string address() const;
    // The first line of every connection so far ("GET /x.geojson HTTP/1.1"), in order.
    std::vector<std::string> requests() const;
    // Asks the server for `path` itself: true when it answered, which shows it listened
    // all along and writes down what it is asked.
    bool answers(const std::string &path) const;

private:
    std::string m_logPath;
    pid_t m_pid = -1;
    int m_toServer = -1;
    int m_port = 0;
};

// The text of files that ask for an address as they are read: a GeoJSON whose coordinate
// system is a link to `address` (the 2008 GeoJSON's "link" system), with `features` (a
// JSON array); a VRT of one layer whose source is `source`.
std::string GeoJsonWithSystemAt(const std::string &address, const std::string &features = "[]");
std::string VrtOfSource(const std::string &source);

} // namespace talvex::testing
