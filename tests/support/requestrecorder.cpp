/*
 * Starts a Python script as a child process that listens on a loopback port the system picks,
 * writes the first line of each connection to a log and answers 404. The constructor empties the
 * log, forks with two pipes, reads the port the script prints and keeps the write end of the
 * script's input open; the script runs until that end closes, which the destructor does before
 * waiting for it. requests() reads the log back, and answers() connects itself to show the server
 * really listened.
 */
#include "tests/support/requestrecorder.h"

#include "tests/support/scratchfolder.h"

#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvex::testing {

namespace {

// Every connection's first line goes to the log before the answer, so a request the
// program made is written down even when it drops the connection at once.
constexpr char Server[] = R"(import socketserver, sys, threading
log = open(sys.argv[1], 'a', buffering=1)
class Recorder(socketserver.StreamRequestHandler):
    def handle(self):
        line = self.rfile.readline(65537).decode('latin-1').strip()
        log.write((line or '(a connection without a request)') + '\n')
        self.wfile.write(b'HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n')
server = socketserver.ThreadingTCPServer(('127.0.0.1', 0), Recorder)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
)";

} // namespace

RequestRecorder::RequestRecorder(const std::string &logPath)
    : m_logPath(logPath)
{
    // Emptied first, so requests() shows only connections made to this recorder.
    writeFile(m_logPath, "");
    int toServer[2];
    int fromServer[2];
    // O_CLOEXEC keeps these ends out of other programs the test starts; the copies dup2 makes in
    // the child lose the flag and so survive the exec.
    if (::pipe2(toServer, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromServer, O_CLOEXEC) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        return;
    }
    // When fork fails m_pid stays negative, the read loop is skipped and port() stays 0.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(toServer[0], STDIN_FILENO);
        ::dup2(fromServer[1], STDOUT_FILENO);
        ::execlp("python3", "python3", "-c", Server, m_logPath.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    // Kept open on purpose: the script blocks in sys.stdin.read() until this end closes.
    m_toServer = toServer[1];
    std::string said;
    char c = 0;
    // Reads the port up to its newline; when python3 cannot be started the child exits with 127,
    // the pipe ends, the read returns 0 and the port stays 0.
    while (m_pid > 0 && ::read(fromServer[0], &c, 1) == 1 && c != '\n')
        said += c;
    ::close(fromServer[0]);
    try {
        // "43211" gives 43211; text that is not a number gives 0.
        m_port = said.empty() ? 0 : std::stoi(said);
    } catch (const std::exception &) {
        m_port = 0;
    }
}

RequestRecorder::~RequestRecorder()
{
    // Closing the script's input ends its stdin read, so it exits, taking its daemon threads
    // along; waitpid then reaps it.
    if (m_toServer >= 0)
        ::close(m_toServer);
    if (m_pid > 0) {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::string RequestRecorder::address() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> RequestRecorder::requests() const
{
    std::vector<std::string> lines;
    // The script's log is line-buffered, so each connection's line is in the file as soon as it is
    // handled.
    std::istringstream log(fileContents(m_logPath));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

std::string GeoJsonWithSystemAt(const std::string &address, const std::string &features)
{
    return R"({"type": "FeatureCollection", "crs": {"type": "link", "properties": {"href": ")" + address
           + R"(", "type": "ogcwkt"}}, "features": )" + features + "}";
}

std::string VrtOfSource(const std::string &source)
{
    return "<OGRVRTDataSource><OGRVRTLayer name=\"s\"><SrcDataSource>" + source
           + "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>";
}

bool RequestRecorder::answers(const std::string &path) const
{
    // This request is logged like any other and so shows up in requests(); true only when the
    // reply starts with "HTTP/", and 15 bytes are enough to see that.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(m_port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&server), sizeof server) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        char reply[16] = {};
        answered = ::write(socket, request.data(), request.size()) == static_cast<ssize_t>(request.size())
                   && ::read(socket, reply, sizeof reply - 1) > 0 && std::string(reply).rfind("HTTP/", 0) == 0;
    }
    ::close(socket);
    return answered;
}

} // namespace talvex::testing
