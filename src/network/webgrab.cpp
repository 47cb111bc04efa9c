#include "network/webgrab.h"

#include "platform/netpolicy.h"

#include <QDebug>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <curl/curl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Transfer {
  std::vector<uint8_t>* buffer;
  size_t limit;
  CURL* curl;
  bool fits = true;
  std::string headers;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->buffer->empty()) {
    // Growing a buffer of many megabytes step by step costs more than the transfer.
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      t->buffer->reserve(std::min(static_cast<size_t>(length), t->limit));
  }
  if (t->buffer->size() + n > t->limit) {
    t->fits = false;
    return 0;  // too large for the buffer: the transfer ends here
  }
  t->buffer->insert(t->buffer->end(), data, data + n);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->headers.empty())
    CWebGrabSession::OnStatusCallback(CWebGrabSession::kReceived);
  t->headers.append(data, size * count);
  return size * count;
}

// Every connect, the proxy's included, passes the egress policy first.
curl_socket_t OnOpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  if (address->family != AF_INET)
    return CURL_SOCKET_BAD;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
  if (!qxms::CheckEgress(ntohl(in->sin_addr.s_addr), ntohs(in->sin_port), "http connect"))
    return CURL_SOCKET_BAD;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kResolved, QByteArray(text));
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kConnecting);
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnCloseSocket(void*, curl_socket_t socket) {
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kClosing);
  const int result = ::close(socket);
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kClosed);
  return result;
}

// The connection stands and the request goes next.
int OnConnected(void*, char*, char*, int, int) {
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kConnected);
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kSending);
  return CURL_PREREQFUNC_OK;
}

// Only the end of the request's header is looked at: the request is out.
int OnDebug(CURL*, curl_infotype type, char*, size_t, void*) {
  if (type == CURLINFO_HEADER_OUT)
    CWebGrabSession::OnStatusCallback(CWebGrabSession::kSent);
  return 0;
}

QByteArray Words(uint32_t first, uint32_t second) {
  QByteArray bytes(8, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(first >> (8 * i));
    bytes[4 + i] = static_cast<char>(second >> (8 * i));
  }
  return bytes;
}

uint32_t WordAt(const QByteArray& bytes, int at) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i)
    word |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return word;
}

// The scheme, host and port of an address; false when it does not parse.
bool Origin(const std::string& address, std::string& origin) {
  CURLU* url = curl_url();
  if (!url)
    return false;
  bool ok = curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  ok = ok && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
       curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
       curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
  if (ok)
    origin = std::string(scheme) + "://" + host + ":" + port;
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(url);
  return ok;
}

// The host part of an address, for the trace.
QByteArray HostOf(const std::string& address) {
  QByteArray host;
  if (CURLU* url = curl_url()) {
    char* part = nullptr;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK)
      host = part;
    curl_free(part);
    curl_url_cleanup(url);
  }
  return host;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

QString CWebGrabSession::StatusText(unsigned long status, const QByteArray& information) {
  const QString name = QString::fromLatin1(information);
  switch (status) {
  case kResolving: return QStringLiteral("Resolving name for %1").arg(name);
  case kResolved: return QStringLiteral("Resolved name for %1").arg(name);
  case kConnecting: return QStringLiteral("Connecting to socket address ");
  case kConnected: return QStringLiteral("Connected to socket address");
  case kSending: return QStringLiteral("Sending request...");
  case kSent: return QStringLiteral("Request sent");
  case kReceiving:
  case kHandleClosing: return QString();
  case kReceived: return QStringLiteral("Response received");
  case kClosing: return QStringLiteral("Closing the connection to the server");
  case kClosed: return QStringLiteral("Connection to the server closed");
  case kHandleCreated: return QStringLiteral("");
  case kRequestComplete:
    if (information.size() == 8)
      return QString::asprintf("Request complete, dwResult = %8.8X, dwError = %8.8X", WordAt(information, 0),
                               WordAt(information, 4));
    return QStringLiteral("Request complete");
  default: return QString::asprintf("Unknown status: %d", static_cast<int>(status));
  }
}

void CWebGrabSession::OnStatusCallback(unsigned long status, const QByteArray& information) {
  const QString text = StatusText(status, information);
  if (!text.isNull())
    qDebug("CWebGrabSession::OnStatusCallback: %s\n", qPrintable(text));
}

CWebGrab::CWebGrab() { GlobalInit(); }

CWebGrab::~CWebGrab() {
  if (m_pSession)
    curl_easy_cleanup(static_cast<CURL*>(m_pSession));
}

size_t CWebGrab::GetFile(const QString& address, std::vector<uint8_t>& buffer, size_t limit, const QString& agent) {
  m_strRawHeaders.clear();
  m_nStatusCode = 0;
  m_strErrorText.clear();
  buffer.clear();
  if (!m_pSession) {
    m_pSession = curl_easy_init();
    if (m_pSession)
      CWebGrabSession::OnStatusCallback(CWebGrabSession::kHandleCreated);
  }
  CURL* curl = static_cast<CURL*>(m_pSession);
  if (!curl)
    return 0;
  curl_easy_reset(curl);

  std::string url = address.toStdString();
  std::string origin;
  if (!Origin(url, origin)) {
    m_strErrorText = QStringLiteral("not an http or https address");
    return 0;
  }
  Transfer transfer{&buffer, limit, curl, true, {}};
  char error[CURL_ERROR_SIZE] = {};
  const std::string agentText = agent.toStdString();
  const std::string proxy =
      m_bUseProxy ? m_strProxyHost.toStdString() + ":" + std::to_string(m_nProxyPort) : std::string();
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());  // "" ignores the environment's proxies
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agentText.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  if (m_nTimeOut > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_nTimeOut));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // for the debug function only
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  const auto start = std::chrono::steady_clock::now();
  long status = 0;
  for (int hop = 0;; ++hop) {
    buffer.clear();
    transfer.headers.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    CWebGrabSession::OnStatusCallback(CWebGrabSession::kResolving, HostOf(url));
    const CURLcode result = curl_easy_perform(curl);
    CWebGrabSession::OnStatusCallback(CWebGrabSession::kRequestComplete,
                                      Words(result == CURLE_OK ? 1 : 0, static_cast<uint32_t>(result)));
    if (result != CURLE_OK) {
      m_strErrorText = QString::fromUtf8(error[0] ? error : curl_easy_strerror(result)).left(255);
      buffer.clear();
      return 0;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* next = nullptr;
    if (status < 300 || status > 399 || curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
      break;
    // A redirect is followed only on the same scheme, host and port.
    std::string nextOrigin;
    if (hop >= kMaxRedirects || !Origin(next, nextOrigin) || nextOrigin != origin)
      break;
    url = next;
  }
  m_nStatusCode = static_cast<int>(status);
  m_strRawHeaders = QString::fromLatin1(transfer.headers);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m_dTransferRate = seconds > 0 ? static_cast<double>(buffer.size()) / 1024.0 / seconds
                                : static_cast<double>(buffer.size());
  if (!transfer.fits) {
    buffer.clear();
    return 0;
  }
  return buffer.size();
}
